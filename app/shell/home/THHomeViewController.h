#pragma once
// THHomeViewController: the couple's home screen (navigator identifier "home").
//
// Least form: the full home screen (pictures, badges, the feature buttons) is not in this build.
// This screen shows the couple as the main page tells it: both nicknames (cut to 6 characters and
// "..."), the days together when the home info knows the couple's date, and the unread messages
// and shares; it follows every new main page and every change of the unread counters.

#include <memory>
#include <string>

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/ViewController.h"

namespace platform {
class Button;
class ImageView;
class Label;
class Timer;
}  // namespace platform

class THHomeViewController : public platform::ViewController {
 public:
  static constexpr const char* kClassName = "THHomeViewController";
  static constexpr int64_t kTagNames = 300;
  static constexpr int64_t kTagDays = 301;
  static constexpr int64_t kTagUnread = 302;
  // The miss-you heart: it opens the poke screen, and beats twice when the screen first shows.
  static constexpr int64_t kTagMissU = 303;
  static constexpr int64_t kNicknameCut = 6;
  // Posted by the chat when the unread counters change.
  static constexpr const char* kUnreadChangedNotification = "__THMessageReceivedNumChangedNotification";

  THHomeViewController();
  std::string className() const override { return kClassName; }
  void loadView() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

  void handleMissUBtnTapped();
  void handleMessageBtnTapped();
  void playHeartAnimation();
  static constexpr int64_t kTagAnniversary = 304;
  // The couple's chat.
  static constexpr int64_t kTagMessage = 305;

  // The anniversary feature's part of the home (the shell does not link it): the day's card.
  // Filled by the anniversary module; the home asks it when it is about to show and whenever the
  // app becomes active.
  class AnniversaryCard {
   public:
    virtual ~AnniversaryCard() = default;
    // Shows or hides the anniversary icon and brings the card over the home when it is due.
    virtual void pushAnniversaryRecommendView(THHomeViewController& home) = 0;
  };
  static void setAnniversaryCard(std::shared_ptr<AnniversaryCard> card);
  static std::shared_ptr<AnniversaryCard> anniversaryCard();
  void pushAnniversaryRecommendView();
  // The card over the home while one is up; the home keeps it until it is closed or written from.
  const std::shared_ptr<platform::ViewController>& fireCtrl() const { return fireCtrl_; }
  void setFireCtrl(std::shared_ptr<platform::ViewController> card) { fireCtrl_ = std::move(card); }
  // The anniversary entry (to the list) and its icon of the day.
  const std::shared_ptr<platform::Button>& anniverSettingBtn() const { return anniverSettingBtn_; }
  const std::shared_ptr<platform::ImageView>& anniversaryBadge() const { return anniversaryBadge_; }

  // Fills the labels from the current home info.
  void refresh();
  // A nickname as the home screen shows it: its first 6 characters and "..." when longer.
  static std::string shownNickname(const std::string& nickname);

 private:
  std::shared_ptr<platform::Label> names_;
  std::shared_ptr<platform::Label> days_;
  std::shared_ptr<platform::Label> unread_;
  std::shared_ptr<platform::Button> missuBtn_;
  std::shared_ptr<platform::Timer> timer_;
  int32_t beatCount_ = 0;
  std::shared_ptr<platform::Button> anniverSettingBtn_;
  std::shared_ptr<platform::ImageView> anniversaryBadge_;
  std::shared_ptr<platform::ViewController> fireCtrl_;
  platform::NotificationCenter::ObserverToken activeObserver_;
  platform::NotificationCenter::ObserverToken homeObserver_;
  platform::NotificationCenter::ObserverToken unreadObserver_;
};
