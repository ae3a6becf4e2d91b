#pragma once
// THHomeViewController: the couple's home screen (navigator identifier "home"). It shows the
// couple's cover picture, both nicknames, the days-together line, the entries to the features with
// their unread badges, the miss-you heart (which beats twice when the screen first shows), a
// guide overlay shown once, and on the day of an anniversary its icon and card (through the
// anniversary feature's seam). It reads the data center's home info; the cover menu goes through
// the installed picture service. Main thread only.

#include <memory>
#include <optional>
#include <string>

#include "SNSLib/Resource/SLResourceManagerDelegate.h"
#include "app/shell/home/THHomePictures.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/ViewController.h"

class THBadgeView;
class THHomeInfo;
class SNSTextView;
class THHomeCoverLoader;
class THHomePictureOutcome;

namespace platform {
class ActivityIndicatorView;
class Button;
class ImageView;
class Label;
class Timer;
}  // namespace platform

class THHomeViewController : public platform::ViewController, public platform::ActionSheetDelegate {
 public:
  static constexpr const char* kClassName = "THHomeViewController";
  // Tags a script finds the views by.
  static constexpr int64_t kTagNames = 300;   // the user's own nickname (left)
  static constexpr int64_t kTagDays = 301;    // the days-together line
  static constexpr int64_t kTagUnread = 302;  // the unread counters in words
  static constexpr int64_t kTagMissU = 303;   // the miss-you heart
  static constexpr int64_t kTagAnniversary = 304;
  static constexpr int64_t kTagMessage = 305;
  static constexpr int64_t kTagLifeShare = 306;
  static constexpr int64_t kTagMessageBadge = 307;  // the badges' labels
  static constexpr int64_t kTagNoteBadge = 308;
  static constexpr int64_t kTagPartnerName = 309;  // the partner's nickname (right)
  static constexpr int64_t kTagTogether = 310;
  static constexpr int64_t kTagSetting = 311;
  static constexpr int64_t kTagCover = 312;  // the cover picture (a tap opens its menu)
  static constexpr int64_t kTagGuide = 313;
  static constexpr int64_t kTagGameBadge = 314;
  static constexpr int64_t kNicknameCut = 6;
  static constexpr const char* kGuideKey = "__THHomeGuideKey";
  static constexpr const char* kCoverPlaceholder = "load_pic_default_b.png";
  static constexpr const char* kCoverDefault = "cover_default.png";
  // Posted by the chat when the unread counters change.
  static constexpr const char* kUnreadChangedNotification = "__THMessageReceivedNumChangedNotification";

  THHomeViewController();
  ~THHomeViewController() override;
  std::string className() const override { return kClassName; }
  void loadView() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

  // The anniversary feature's part of the home (the shell does not link it): the day's card and the
  // love day. Filled by the anniversary module; the home asks it when it is about to show and
  // whenever the app becomes active.
  class AnniversaryCard {
   public:
    virtual ~AnniversaryCard() = default;
    // Shows or hides the anniversary icon and brings the card over the home when it is due.
    virtual void pushAnniversaryRecommendView(THHomeViewController& home) = 0;
    // The date of the couple's love anniversary as stored, when there is one.
    virtual std::optional<platform::Date> loveAnniversaryDate() { return std::nullopt; }
  };
  static void setAnniversaryCard(std::shared_ptr<AnniversaryCard> card);
  static std::shared_ptr<AnniversaryCard> anniversaryCard();
  void pushAnniversaryRecommendView();
  // The card over the home while one is up; the home keeps it until it is closed or written from.
  const std::shared_ptr<platform::ViewController>& fireCtrl() const { return fireCtrl_; }
  void setFireCtrl(std::shared_ptr<platform::ViewController> card) { fireCtrl_ = std::move(card); }

  // Redraws nicknames, badges, cover and the days-together line from the home info (none = empty).
  void refreshWithHomeInfo(const std::shared_ptr<THHomeInfo>& home);
  // The data center's home info, when this screen is the navigator's current one.
  void handleHomeInfoUpdate();
  // Re-reads the unread counters after the chat or the records changed them.
  void handleBadgeNumChanged();
  void playHeartAnimation();

  // Entries.
  void handleAnniSettingBtnTapped();
  void handleMessageBtnTapped();
  void handleLifeSharedBtnTapped();
  void handlePlayTogetherBtnTapped();
  void handleSettingBtnTapped();
  void handleMissUBtnTapped();
  void handleGuideBtnTapped();
  // The cover picture's menu.
  void handleChangePhotoBtnTapped();
  void actionSheetClickedButtonAtIndex(platform::ActionSheet& sheet, int64_t buttonIndex) override;

  // A nickname as the home screen shows it: its first 6 characters and "..." when longer.
  static std::string shownNickname(const std::string& nickname);
  // A badge's text on a refresh: "" at 0 or less, "N" from 100, else the number.
  static std::string refreshedBadgeText(int64_t count);
  // A badge's text on a counter change: "" at 0 or less, else the number, uncut.
  static std::string changedBadgeText(int64_t count);
  // Whole days from the love day to the server's now, rounded up (0 or negative for a later date).
  static int64_t daysTogether(platform::Date loveDay, platform::Date now);

  const std::shared_ptr<platform::ImageView>& homeCoverImageView() const { return homeCoverImageView_; }
  const std::shared_ptr<platform::Button>& messageBtn() const { return messageBtn_; }
  const std::shared_ptr<platform::Button>& lifeShareBtn() const { return lifeShareBtn_; }
  const std::shared_ptr<platform::Label>& leftNicknameLabel() const { return leftNicknameLabel_; }
  const std::shared_ptr<platform::Label>& rightNicknameLabel() const { return rightNicknameLabel_; }
  const std::shared_ptr<THBadgeView>& messageBadgeView() const { return messageBadgeView_; }
  const std::shared_ptr<THBadgeView>& noteBadgetView() const { return noteBadgetView_; }
  const std::shared_ptr<THBadgeView>& gameBadgetView() const { return gameBadgetView_; }
  const std::shared_ptr<platform::Button>& anniverSettingBtn() const { return anniverSettingBtn_; }
  const std::shared_ptr<platform::ActivityIndicatorView>& homeCoverImageLoadingIndicator() const {
    return homeCoverImageLoadingIndicator_;
  }
  const std::shared_ptr<platform::Button>& guideButton() const { return guideButton_; }
  const std::shared_ptr<platform::Button>& missuBtn() const { return missuBtn_; }
  // The anniversary-of-today icon.
  const std::shared_ptr<platform::ImageView>& anniversaryBadge() const { return annRecommendImgView_; }
  const std::shared_ptr<SNSTextView>& loveDayTextView() const { return loveDayTextView_; }
  int32_t beatCount() const { return beatCount_; }

 private:
  friend class THHomeCoverLoader;
  friend class THHomePictureOutcome;
  void coverLoaded(const std::shared_ptr<platform::Image>& image);
  void coverFailed();
  void deleteHomeImageSuccess();
  void deleteHomeImageFail();
  void navigate(const char* identifier, const char* event);
  std::weak_ptr<THHomeViewController> weakSelf();

  std::shared_ptr<platform::ImageView> homeCoverImageView_;
  std::shared_ptr<platform::Button> coverButton_;
  std::shared_ptr<platform::Button> messageBtn_;
  std::shared_ptr<platform::Button> lifeShareBtn_;
  std::shared_ptr<platform::Button> togetherBtn_;
  std::shared_ptr<platform::Button> settingBtn_;
  std::shared_ptr<platform::Label> leftNicknameLabel_;
  std::shared_ptr<platform::Label> rightNicknameLabel_;
  std::shared_ptr<platform::Label> unread_;
  std::shared_ptr<THBadgeView> messageBadgeView_;
  std::shared_ptr<THBadgeView> noteBadgetView_;
  std::shared_ptr<THBadgeView> gameBadgetView_;
  std::shared_ptr<platform::Button> anniverSettingBtn_;
  std::shared_ptr<platform::ActivityIndicatorView> homeCoverImageLoadingIndicator_;
  std::shared_ptr<platform::Button> guideButton_;
  std::shared_ptr<platform::Button> missuBtn_;
  std::shared_ptr<platform::ImageView> annRecommendImgView_;
  std::shared_ptr<SNSTextView> loveDayTextView_;
  std::shared_ptr<platform::Timer> timer_;
  int32_t beatCount_ = 0;
  std::shared_ptr<platform::ViewController> fireCtrl_;
  std::shared_ptr<platform::ActionSheet> photoSheet_;
  // Hears the cover downloads and the picture service for this screen, holding it weakly.
  std::shared_ptr<THHomeCoverLoader> coverLoader_;
  std::shared_ptr<THHomePictureOutcome> pictureOutcome_;
  std::optional<std::string> coverUrl_;
  platform::NotificationCenter::ObserverToken activeObserver_;
  platform::NotificationCenter::ObserverToken homeObserver_;
  platform::NotificationCenter::ObserverToken unreadObserver_;
};
