/*
 * Builds and drives the couple's home screen: the cover picture, both nicknames, the heart button,
 * the unread counters and badges, the days-together line, and the entry buttons that open other
 * screens through the navigator. Its content comes from the home info held in THDataCenter. It is
 * redrawn on appearing, on the home-update notification and on picture changes, while the unread
 * notification redraws only the counters. Cover downloads and picture-service answers reach the
 * screen through the two helper classes, each holding it weakly. A process-wide anniversary card,
 * when set, supplies the love date and the recommendation view.
 */
#include "app/shell/home/THHomeViewController.h"

#include <fmt/format.h>

#include <cmath>

#include "KynSDK/KSLogger/KynLogger.h"
#include "SNSLib/Config/SNSGetKynConfigManager.h"
#include "SNSLib/Foundation/SNSUserDefaultsUtil.h"
#include "SNSLib/Resource/SLResource.h"
#include "SNSLib/Resource/SLResourceManager.h"
#include "SNSLib/Service/THDateUtil.h"
#include "analytics/EVR.h"
#include "app/richtext/SNSTextView.h"
#include "app/richtext/SNSTextViewComponent.h"
#include "app/shell/extras/THIntroduceUtil.h"
#include "app/shell/extras/THShellText.h"
#include "app/shell/home/THBadgeView.h"
#include "app/shell/home/THDataCenter.h"
#include "app/shell/home/THHomeInfo.h"
#include "app/shell/home/THHomeInfoService.h"
#include "app/shell/navigator/THViewControllerNavigator.h"
#include "platform/foundation/Immortal.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/Timer.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/Image.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/View.h"

// Hands the cover download to the screen without keeping the screen alive while it runs.
class THHomeCoverLoader : public SLResourceManagerDelegate {
 public:
  explicit THHomeCoverLoader(std::weak_ptr<THHomeViewController> screen) : screen_(std::move(screen)) {}
  // Every answer is accepted (true), but only the one for the url the screen wants now replaces
  // the cover, so a download started for an earlier cover is dropped.
  bool managerDidResourceLoaded(SLResourceManager&, const std::shared_ptr<SLResource>& res) override {
    auto screen = screen_.lock();
    if (!screen || !res || res->url != screen->coverUrl_) return true;
    screen->coverLoaded(platform::Image::imageWithData(res->data));
    return true;
  }
  // A failure for an outdated url is ignored too. For the current url only the spinner stops, and
  // the placeholder stays.
  bool managerResourceIOErrorWithUrl(SLResourceManager&, const std::string& url) override {
    auto screen = screen_.lock();
    if (screen && url == screen->coverUrl_) screen->coverFailed();
    return true;
  }

 private:
  std::weak_ptr<THHomeViewController> screen_;
};

// Hears the picture service for the screen, holding it weakly.
class THHomePictureOutcome : public THHomePictures::Delegate {
 public:
  explicit THHomePictureOutcome(std::weak_ptr<THHomeViewController> screen) : screen_(std::move(screen)) {}
  // After a picture is added the screen redraws from the stored home info. The add failure and the
  // portrait answer use the empty defaults.
  void homePictureAdded(int32_t, const std::optional<std::string>&) override {
    if (auto screen = screen_.lock()) screen->refreshWithHomeInfo(THDataCenter::defaultDataCenter()->homeInfo());
  }
  void homePictureDeleted() override {
    if (auto screen = screen_.lock()) screen->deleteHomeImageSuccess();
  }
  void homePictureDeleteFailed() override {
    if (auto screen = screen_.lock()) screen->deleteHomeImageFail();
  }

 private:
  std::weak_ptr<THHomeViewController> screen_;
};

namespace {

// One card serves every home screen in the process, set through setAnniversaryCard.
platform::Immortal<std::shared_ptr<THHomeViewController::AnniversaryCard>> gHomeAnniversaryCard;

// These titles are both the sheet's button labels and what actionSheetClickedButtonAtIndex
// compares against, so a change here changes both sides together.
constexpr const char* kHomePhotoChangeTitle = "更改首页照片";
constexpr const char* kHomePhotoAddTitle = "上传首页照片（仅情侣两人可见）";
constexpr const char* kHomeAlbumUpload = "相册上传";
constexpr const char* kHomeCameraUpload = "拍照上传";
constexpr const char* kHomeDeletePhoto = "删除";

platform::Color homeLoveDayColor() {
  return platform::Color::rgba(254 / 255.0, 116 / 255.0, 147 / 255.0, 1);
}

}  // namespace

void THHomeViewController::setAnniversaryCard(std::shared_ptr<AnniversaryCard> card) {
  *gHomeAnniversaryCard = std::move(card);
}

std::shared_ptr<THHomeViewController::AnniversaryCard> THHomeViewController::anniversaryCard() {
  return *gHomeAnniversaryCard;
}

// Before the view is loaded the subviews do not exist yet, so nothing happens. Without a card the
// recommendation image is hidden.
void THHomeViewController::pushAnniversaryRecommendView() {
  if (!isViewLoaded()) return;
  if (auto card = anniversaryCard()) {
    card->pushAnniversaryRecommendView(*this);
  } else {
    annRecommendImgView_->setHidden(true);
  }
}

// Observers are registered at construction, before any view exists, which is why each of their
// handlers first checks isViewLoaded.
THHomeViewController::THHomeViewController() {
  auto& center = platform::NotificationCenter::defaultCenter();
  homeObserver_ = center.addObserverForName(THHomeInfoService::kUpdateNotification, platform::Value(),
                                            [this](const platform::Notification&) { handleHomeInfoUpdate(); });
  unreadObserver_ = center.addObserverForName(kUnreadChangedNotification, platform::Value(),
                                              [this](const platform::Notification&) { handleBadgeNumChanged(); });
  activeObserver_ =
      center.addObserverForName(platform::Application::kDidBecomeActiveNotification, platform::Value(),
                                [this](const platform::Notification&) { pushAnniversaryRecommendView(); });
}

// Stops the heart timer and withdraws any cover download still addressed to the loader.
THHomeViewController::~THHomeViewController() {
  if (timer_) timer_->invalidate();
  if (coverLoader_) SLResourceManager::sharedManager()->removeRequestWithDelegate(coverLoader_);
}

// Needs the screen to be owned by a shared_ptr already. Timers, buttons and helpers use it so that
// they never keep the screen alive.
std::weak_ptr<THHomeViewController> THHomeViewController::weakSelf() {
  return std::static_pointer_cast<THHomeViewController>(shared_from_this());
}

// The one rule for names in the shell: the first 6 characters, counted and cut between composed
// character sequences, followed by "..." when the name is longer.
std::string THHomeViewController::shownNickname(const std::string& nickname) {
  // Example: a 9-character name gives its first 6 characters plus "...", while a 6-character name
  // comes back unchanged.
  const auto prefix = THShellTextPrefixOfCharacters(nickname, static_cast<size_t>(kNicknameCut));
  return prefix.cut ? prefix.text + "..." : prefix.text;
}

// Used on full refreshes: 0 or less hides the badge, 1 to 99 show the number, and 100 or more show
// "N".
std::string THHomeViewController::refreshedBadgeText(int64_t count) {
  if (count <= 0) return "";
  if (count >= 100) return "N";
  return fmt::format("{}", count);
}

// Used when only the unread counts change. There is no cap, so 150 shows "150".
std::string THHomeViewController::changedBadgeText(int64_t count) {
  return count <= 0 ? std::string() : fmt::format("{}", count);
}

// Counts whole days rounded up: a love day 36 hours ago gives ceil(1.5) = 2, and one in the future
// gives 0 or less. A non-finite result gives 0, and the clamp to plus or minus 1e9 keeps the cast
// to int64_t in range.
int64_t THHomeViewController::daysTogether(platform::Date loveDay, platform::Date now) {
  const double days = std::ceil((now.timeIntervalSince1970() - loveDay.timeIntervalSince1970()) / 86400.0);
  if (!std::isfinite(days)) return 0;
  return static_cast<int64_t>(std::clamp(days, -1e9, 1e9));
}

// The root view fills the main screen; everything else is added in viewDidLoad.
void THHomeViewController::loadView() {
  auto root = std::make_shared<platform::View>(platform::Screen::mainScreen()->bounds());
  root->setBackgroundColor(platform::Color::hex(0xfdf3f5));
  setView(root);
}

void THHomeViewController::viewDidLoad() {
  using namespace platform;
  auto root = view();
  const double width = root->bounds().width();
  auto weak = weakSelf();
  // Each button reaches its handler through a weak pointer, so a button kept elsewhere never keeps
  // the screen alive, and a tap after the screen is gone does nothing.
  auto wire = [&](const std::shared_ptr<Button>& button, void (THHomeViewController::*action)()) {
    button->addTarget(
        this,
        [weak, action](const std::shared_ptr<Control>&) {
          if (auto screen = weak.lock()) ((*screen).*action)();
        },
        ControlEvents::TouchUpInside);
  };

  // The cover picture; a tap on it opens its menu.
  homeCoverImageView_ = std::make_shared<ImageView>(Rect(0, 0, width, 230));
  homeCoverImageView_->setImage(Image::imageNamed(kCoverDefault));
  homeCoverImageView_->setContentMode(ViewContentMode::ScaleAspectFill);
  homeCoverImageView_->setClipsToBounds(true);
  root->addSubview(homeCoverImageView_);
  // A clear button over the cover's whole 230-point frame takes the taps for the photo menu.
  coverButton_ = std::make_shared<Button>(Rect(0, 0, width, 230));
  coverButton_->setTag(kTagCover);
  coverButton_->setBackgroundColor(Color::clear());
  wire(coverButton_, &THHomeViewController::handleChangePhotoBtnTapped);
  root->addSubview(coverButton_);
  // Centered on the cover: x is width / 2 - 10 for a 20-point spinner, and 105 + 10 puts its
  // middle at 115, half the cover's height.
  homeCoverImageLoadingIndicator_ = std::make_shared<ActivityIndicatorView>(Rect(width / 2 - 10, 105, 20, 20));
  root->addSubview(homeCoverImageLoadingIndicator_);

  // The couple, the heart between them.
  auto nickname = [&](const Rect& frame, int64_t tag, TextAlignment alignment) {
    auto label = std::make_shared<Label>(frame);
    label->setBackgroundColor(Color::clear());
    label->setTag(tag);
    label->setFont(Font::boldSystemFont(17));
    label->setTextColor(Color::hex(0x5a4a50));
    label->setTextAlignment(alignment);
    root->addSubview(label);
    return label;
  };
  // The two names face each other across the heart: the user's is right-aligned on the left, the
  // partner's left-aligned on the right.
  leftNicknameLabel_ = nickname(Rect(8, 252, 112, 24), kTagNames, TextAlignment::Right);
  rightNicknameLabel_ = nickname(Rect(width - 120, 252, 112, 24), kTagPartnerName, TextAlignment::Left);
  missuBtn_ = std::make_shared<Button>(Rect((width - 56) / 2, 238, 56, 52));
  missuBtn_->setImage(Image::imageNamed("btn_missu.png"), ControlState::Normal);
  missuBtn_->setTag(kTagMissU);
  wire(missuBtn_, &THHomeViewController::handleMissUBtnTapped);
  root->addSubview(missuBtn_);
  unread_ = std::make_shared<Label>(Rect(20, 292, width - 40, 18));
  unread_->setBackgroundColor(Color::clear());
  unread_->setTag(kTagUnread);
  unread_->setFont(Font::systemFont(12));
  unread_->setTextColor(Color::hex(0x8a7a80));
  unread_->setTextAlignment(TextAlignment::Center);
  root->addSubview(unread_);

  // The entries: chat, love records and play together, then anniversaries and settings.
  auto entry = [&](const Rect& frame, int64_t tag, const char* title, void (THHomeViewController::*action)()) {
    auto button = std::make_shared<Button>(frame);
    button->setTag(tag);
    button->setTitle(std::string(title), ControlState::Normal);
    button->setTitleColor(Color::whiteColor(), ControlState::Normal);
    button->setBackgroundColor(Color::hex(0xff7493));
    wire(button, action);
    root->addSubview(button);
    return button;
  };
  messageBtn_ = entry(Rect(12, 356, 92, 44), kTagMessage, "聊天", &THHomeViewController::handleMessageBtnTapped);
  lifeShareBtn_ =
      entry(Rect(114, 356, 92, 44), kTagLifeShare, "记录", &THHomeViewController::handleLifeSharedBtnTapped);
  togetherBtn_ =
      entry(Rect(216, 356, 92, 44), kTagTogether, "一起玩", &THHomeViewController::handlePlayTogetherBtnTapped);
  anniverSettingBtn_ =
      entry(Rect(12, 412, 143, 40), kTagAnniversary, "纪念日", &THHomeViewController::handleAnniSettingBtnTapped);
  settingBtn_ = entry(Rect(165, 412, 143, 40), kTagSetting, "设置", &THHomeViewController::handleSettingBtnTapped);
  settingBtn_->setBackgroundColor(Color::hex(0xc9a7b1));
  auto badge = [&](double x, double y, int64_t tag) {
    auto b = THBadgeView::fromLayout(Point{x, y});
    b->label()->setTag(tag);
    root->addSubview(b);
    return b;
  };
  messageBadgeView_ = badge(88, 348, kTagMessageBadge);
  noteBadgetView_ = badge(190, 348, kTagNoteBadge);
  gameBadgetView_ = badge(292, 348, kTagGameBadge);
  // A single space gives the game badge non-empty text, so it is laid out at its width. From then
  // on it is only shown or hidden, never given a count.
  gameBadgetView_->setLabelText(" ");
  // Hidden at first; pushAnniversaryRecommendView hides it again when no card is set.
  annRecommendImgView_ = std::make_shared<ImageView>(Rect(137, 404, 24, 24));
  annRecommendImgView_->setHidden(true);
  root->addSubview(annRecommendImgView_);

  // The one-time guide: a full-screen layer over the home, gone at the first tap.
  guideButton_ = std::make_shared<Button>(root->bounds());
  guideButton_->setTag(kTagGuide);
  guideButton_->setBackgroundColor(Color::rgba(0, 0, 0, 0.6));
  guideButton_->setTitle(std::string("点按封面更换照片，点按爱心想念TA"), ControlState::Normal);
  guideButton_->setTitleColor(Color::whiteColor(), ControlState::Normal);
  // The hint sits on the cover's lower edge, above the heart it names, not over it.
  guideButton_->setContentVerticalAlignment(ControlContentVerticalAlignment::Top);
  // Starting the title 188 points from the top puts the text near the lower edge of the 230-point
  // cover.
  guideButton_->setContentEdgeInsets({188, 0, 0, 0});
  wire(guideButton_, &THHomeViewController::handleGuideBtnTapped);

  SNSGetKynConfigManager::shareManager()->getKynConfig();
  // All three badges start hidden; the first refresh shows the ones that have something to show.
  messageBadgeView_->setHidden(true);
  noteBadgetView_->setHidden(true);
  gameBadgetView_->setHidden(true);
  homeCoverImageLoadingIndicator_->stopAnimating();
  homeCoverImageLoadingIndicator_->setHidden(true);
  // The flag is written before the guide is shown, so the guide appears on one load only, even if
  // it is never tapped.
  if (!SNSUserDefaultsUtil::boolValueForKey(kGuideKey)) {
    SNSUserDefaultsUtil::setBoolValue(true, kGuideKey);
    root->addSubview(guideButton_);
  }
}

// Navigation needs the shared navigator, but the analytics event is sent whether or not one
// exists.
void THHomeViewController::navigate(const char* identifier, const char* event) {
  if (auto navigator = THViewControllerNavigator::sharedNavigator()) {
    navigator->navigateWithIdentifier(identifier, platform::Value(), true);
  }
  EVR::trackCustomEvent(std::string(event), platform::Value());
}

void THHomeViewController::handleAnniSettingBtnTapped() {
  navigate("anniversaryList", "main.anniversary");
}
void THHomeViewController::handleMessageBtnTapped() {
  navigate("message", "main.twynwords");
}
void THHomeViewController::handleLifeSharedBtnTapped() {
  navigate("record", "main.record");
}
void THHomeViewController::handlePlayTogetherBtnTapped() {
  navigate("together", "main.play");
}
void THHomeViewController::handleSettingBtnTapped() {
  navigate("setting", "main.setting");
}
void THHomeViewController::handleMissUBtnTapped() {
  navigate("poker", "main.missU");
}

void THHomeViewController::handleGuideBtnTapped() {
  if (guideButton_ && guideButton_->superview()) guideButton_->removeFromSuperview();
}

// Only the screen on top of the navigator redraws, or, when there is no navigator, one whose view
// is in a window. A hidden screen catches up in viewWillAppear.
void THHomeViewController::handleHomeInfoUpdate() {
  if (!isViewLoaded()) return;
  auto navigator = THViewControllerNavigator::sharedNavigator();
  const bool current = navigator ? navigator->currentViewController().get() == this : view()->window() != nullptr;
  if (!current) return;
  refreshWithHomeInfo(THDataCenter::defaultDataCenter()->homeInfo());
}

// Redraws only the counters, with uncapped badge numbers; nicknames, cover and days line stay as
// they are.
void THHomeViewController::handleBadgeNumChanged() {
  if (!isViewLoaded()) return;
  auto home = THDataCenter::defaultDataCenter()->homeInfo();
  messageBadgeView_->setLabelText(changedBadgeText(home ? home->unreadMessageNum : 0));
  noteBadgetView_->setLabelText(changedBadgeText(home ? home->unreadSharedFeedsNum : 0));
  // The game badge only toggles its visibility; its text stays the single space.
  gameBadgetView_->setHidden(!home || home->unreadGameMsgNum <= 0);
  unread_->setText(home ? fmt::format("{} 条新消息 · {} 条新动态", home->unreadMessageNum, home->unreadSharedFeedsNum)
                        : std::string());
}

void THHomeViewController::refreshWithHomeInfo(const std::shared_ptr<THHomeInfo>& home) {
  using namespace platform;
  if (!isViewLoaded()) return;
  // Nicknames.
  auto nick = [](const std::shared_ptr<THUserInfo>& user) {
    // A missing user, or one without a nickname, shows an empty name.
    return user && user->nickname() ? shownNickname(*user->nickname()) : std::string();
  };
  leftNicknameLabel_->setText(home ? nick(home->userInfo) : std::string());
  rightNicknameLabel_->setText(home ? nick(home->pairInfo) : std::string());
  // Badges.
  messageBadgeView_->setLabelText(refreshedBadgeText(home ? home->unreadMessageNum : 0));
  // Both badges use the capped text here, unlike handleBadgeNumChanged.
  noteBadgetView_->setLabelText(refreshedBadgeText(home ? home->unreadSharedFeedsNum : 0));
  gameBadgetView_->setHidden(!home || home->unreadGameMsgNum <= 0);
  unread_->setText(home ? fmt::format("{} 条新消息 · {} 条新动态", home->unreadMessageNum, home->unreadSharedFeedsNum)
                        : std::string());
  // Cover picture.
  if (home && home->photoUrl) {
    // coverUrl_ is set before the request so that the loader's url check accepts exactly this
    // download. The placeholder and spinner show until it ends.
    coverUrl_ = home->photoUrl;
    homeCoverImageView_->setImage(Image::imageNamed(kCoverPlaceholder));
    homeCoverImageLoadingIndicator_->startAnimating();
    homeCoverImageLoadingIndicator_->setHidden(false);
    // One loader serves every request of this screen, so the destructor and the delete path can
    // withdraw all of them by this one delegate.
    if (!coverLoader_) coverLoader_ = std::make_shared<THHomeCoverLoader>(weakSelf());
    SLResourceManager::sharedManager()->requestResourceWithUrl(coverUrl_, coverLoader_);
  } else {
    // Clearing the url makes any download still on the way be ignored when it ends.
    coverUrl_.reset();
    homeCoverImageView_->setImage(Image::imageNamed(kCoverDefault));
  }
  // Days-together line, made anew.
  if (loveDayTextView_) {
    // The line is rebuilt on every refresh, and the old one is removed first so that lines never
    // pile up.
    loveDayTextView_->removeFromSuperview();
    loveDayTextView_.reset();
  }
  auto line = std::make_shared<SNSTextView>(Rect(0, 0, 180, 0));
  line->setBackgroundColor(Color::clear());
  line->alignType = 2;
  line->maxTextWidth = 180;
  line->setTag(kTagDays);
  auto plain = std::make_shared<SNSTextFormat>(Font::systemFont(14), homeLoveDayColor(), 0);
  auto bold = std::make_shared<SNSTextFormat>(Font::boldSystemFont(17), homeLoveDayColor(), 0);
  std::optional<Date> loveDay;
  // Without a card there is no love date, and the line asks the user to set one.
  if (auto card = anniversaryCard()) loveDay = card->loveAnniversaryDate();
  if (loveDay) {
    // Counts against the server's date, not the device clock.
    const int64_t days = daysTogether(*loveDay, THDateUtil::serverDate());
    line->setTextViewComponents(
        SNSTextView::ComponentList{std::make_shared<SNSStringComponent>("相恋", plain),
                                   std::make_shared<SNSStringComponent>(fmt::format("{}", days), bold),
                                   std::make_shared<SNSStringComponent>("天", plain)});
    line->setFrame(Rect(88, 314, 180, 30));
  } else {
    line->setTextViewComponents(
        SNSTextView::ComponentList{std::make_shared<SNSStringComponent>("请设置相恋日", plain)});
    // The one-part prompt sits 2 points lower than the counted line.
    line->setFrame(Rect(88, 316, 180, 30));
  }
  line->setUserInteractionEnabled(false);
  view()->addSubview(line);
  loveDayTextView_ = line;
  // The card stays on top.
  if (fireCtrl_ && fireCtrl_->isViewLoaded()) view()->bringSubviewToFront(fireCtrl_->view());
  if (guideButton_ && guideButton_->superview()) view()->bringSubviewToFront(guideButton_);
}

void THHomeViewController::coverLoaded(const std::shared_ptr<platform::Image>& image) {
  homeCoverImageLoadingIndicator_->stopAnimating();
  homeCoverImageLoadingIndicator_->setHidden(true);
  // A download whose data is not a picture leaves the placeholder in place; only the spinner
  // stops.
  if (image) homeCoverImageView_->setImage(image);
}

void THHomeViewController::coverFailed() {
  homeCoverImageLoadingIndicator_->stopAnimating();
  homeCoverImageLoadingIndicator_->setHidden(true);
}

void THHomeViewController::handleChangePhotoBtnTapped() {
  EVR::trackCustomEvent(std::string("main.indexpic"), platform::Value());
  auto home = THDataCenter::defaultDataCenter()->homeInfo();
  // The sheet gets a weak pointer to the screen as its delegate.
  std::weak_ptr<platform::ActionSheetDelegate> delegate = std::static_pointer_cast<platform::ActionSheetDelegate>(
      std::static_pointer_cast<THHomeViewController>(shared_from_this()));
  // Delete is offered only when a non-empty cover url is known. It is the third button (index 2),
  // marked destructive.
  if (home && home->photoUrl && !home->photoUrl->empty()) {
    photoSheet_ = std::make_shared<platform::ActionSheet>(
        std::string(kHomePhotoChangeTitle), delegate, std::string("取消"), std::nullopt,
        std::vector<std::string>{kHomeAlbumUpload, kHomeCameraUpload, kHomeDeletePhoto});
    photoSheet_->setDestructiveButtonIndex(2);
    EVR::trackCustomEvent(std::string("Ios.Main.Picwall_change"), platform::Value());
  } else {
    photoSheet_ = std::make_shared<platform::ActionSheet>(
        std::string(kHomePhotoAddTitle), delegate, std::string("取消"), std::nullopt,
        std::vector<std::string>{kHomeAlbumUpload, kHomeCameraUpload});
    EVR::trackCustomEvent(std::string("Ios.Main.Picwall_add"), platform::Value());
  }
  photoSheet_->showInView(view());
}

void THHomeViewController::actionSheetClickedButtonAtIndex(platform::ActionSheet& sheet, int64_t buttonIndex) {
  // Buttons are told apart by title, not index, so both sheet layouts share one handler. The
  // cancel title and any other title fall to the last branch.
  const std::string title = sheet.buttonTitleAtIndex(buttonIndex);
  auto pictures = THHomePictures::installed();
  // One outcome object is made and then reused for every request of this screen.
  if (!pictureOutcome_) pictureOutcome_ = std::make_shared<THHomePictureOutcome>(weakSelf());
  const bool picture = title == kHomeAlbumUpload || title == kHomeCameraUpload || title == kHomeDeletePhoto;
  // Without an installed service the three picture actions only log, while cancel still records
  // its event.
  if (picture && !pictures) {
    KYN_LOG(1, "home: no picture service is installed; the cover stays as it is");
    return;
  }
  if (title == kHomeAlbumUpload) {
    pictures->addPicture(pictureOutcome_, false, THHomePictures::kTypeCover);
  } else if (title == kHomeCameraUpload) {
    pictures->addPicture(pictureOutcome_, true, THHomePictures::kTypeCover);
  } else if (title == kHomeDeletePhoto) {
    pictures->deleteCover(pictureOutcome_);
  } else {
    EVR::trackCustomEvent(std::string("indexpic.cancel"), platform::Value());
  }
}

void THHomeViewController::deleteHomeImageSuccess() {
  // Any cover download still running is withdrawn before the url is cleared.
  if (coverLoader_) SLResourceManager::sharedManager()->removeRequestWithDelegate(coverLoader_);
  homeCoverImageLoadingIndicator_->stopAnimating();
  homeCoverImageLoadingIndicator_->setHidden(true);
  auto home = THDataCenter::defaultDataCenter()->homeInfo();
  // Clears the url on the stored home info object itself, so later reads through THDataCenter also
  // see no cover until the next page.
  if (home) home->photoUrl.reset();
  refreshWithHomeInfo(home);
}

void THHomeViewController::deleteHomeImageFail() {
  // The alert has no delegate; it only reports the failure.
  auto alert = std::make_shared<platform::AlertView>("提示", "服务器繁忙，删除照片失败",
                                                     std::weak_ptr<platform::AlertViewDelegate>(), std::string("确定"));
  alert->show();
}

void THHomeViewController::playHeartAnimation() {
  // The first call counts one beat, and the next finds beatCount_ above zero and stops the
  // repeating timer. Traced from viewWillAppear: the heart beats at 1 s and at 2 s, then no more,
  // and because beatCount_ stays 1 here, a later appearance schedules no timer.
  if (beatCount_ <= 0) {
    ++beatCount_;
  } else if (timer_) {
    timer_->invalidate();
    timer_.reset();
  }
  if (!missuBtn_) return;
  using platform::AffineTransform;
  std::weak_ptr<platform::Button> weakBtn = missuBtn_;
  // Three chained steps: up to 1.3 times in 0.1 s, down to 0.9 in 0.15 s, then back to normal in
  // 0.1 s. Each step goes through a weak button, so a released button is left alone.
  platform::View::animateWithDuration(
      0.1,
      [weakBtn] {
        if (auto b = weakBtn.lock()) b->setTransform(AffineTransform::scale(1.3, 1.3));
      },
      [weakBtn](bool) {
        platform::View::animateWithDuration(
            0.15,
            [weakBtn] {
              if (auto b = weakBtn.lock()) b->setTransform(AffineTransform::scale(0.9, 0.9));
            },
            [weakBtn](bool) {
              platform::View::animateWithDuration(0.1, [weakBtn] {
                if (auto b = weakBtn.lock()) b->setTransform(AffineTransform::identity());
              });
            });
      });
}

void THHomeViewController::viewWillAppear(bool) {
  // Redraws from the stored home info every time the screen comes up, which covers updates skipped
  // while it was not on top.
  refreshWithHomeInfo(THDataCenter::defaultDataCenter()->homeInfo());
  pushAnniversaryRecommendView();
  // The one-time guide stays over everything, the day's card included, until it is tapped.
  if (guideButton_ && guideButton_->superview()) view()->bringSubviewToFront(guideButton_);
  // Any older timer is stopped first so that only one repeats, and each tick reaches the screen
  // through a weak pointer.
  if (beatCount_ == 0) {
    if (timer_) timer_->invalidate();
    auto weak = weakSelf();
    timer_ = platform::Timer::scheduledSeconds(1.0, true, [weak] {
      if (auto screen = weak.lock()) screen->playHeartAnimation();
    });
  }
  EVR::trackPageViewBegin("home");
  // An intro closed at start-up before anyone signed in leads into the mini game now.
  if (THIntroduceUtil::openGameOnHomeAppear()) {
    if (auto navigator = THViewControllerNavigator::sharedNavigator()) {
      navigator->navigateWithIdentifier("moatkeep", platform::Value(), false);
    }
    THIntroduceUtil::setOpenGameOnHomeAppear(false);
  }
}

void THHomeViewController::viewWillDisappear(bool) {
  // Stopping the timer leaves beatCount_ as it is, so leaving after the first beat means the
  // second beat never comes.
  if (timer_) {
    timer_->invalidate();
    timer_.reset();
  }
  EVR::trackPageViewEnd("home");
}
