/*
 * Builds and drives the settings menu. loadView creates every cell, the logout footer and the
 * table; viewDidLoad fills in the nicknames and attaches the table to this screen; viewWillAppear
 * refreshes the lock switch, the score and the cover each time the screen shows. Selecting a row
 * maps its (section, row) pair to a screen pushed through push, a web page, or the tell-a-friend
 * text message, so cellAt, kMainSettingRows and the selection handler must agree on one
 * five-section layout. Asynchronous answers for the version, score and cover reach the screen
 * through weak pointers and are dropped once it is gone or its views are unloaded.
 */
#include "app/shell/settings/THMainSettingViewController.h"

#include <fmt/format.h>

#include "SNSLib/Foundation/SNSUserDefaultsUtil.h"
#include "SNSLib/Resource/SLResource.h"
#include "SNSLib/Resource/SLResourceManager.h"
#include "SNSLib/Resource/SLResourceManagerDelegate.h"
#include "SNSLib/Service/THBaseServiceResponse.h"
#include "SNSLib/UI/SLTipView.h"
#include "analytics/EVR.h"
#include "app/shell/extras/THAppRecommendViewController.h"
#include "app/shell/extras/THShellText.h"
#include "app/shell/home/THDataCenter.h"
#include "app/shell/home/THHomeInfo.h"
#include "app/shell/home/THHomeViewController.h"
#include "app/shell/lock/THLockCode.h"
#include "app/shell/pairing/THInviteListViewController.h"
#include "app/shell/pairing/THPairingLayout.h"
#include "app/shell/pairing/THPairingSupport.h"
#include "app/shell/settings/THScore.h"
#include "app/shell/settings/THScoreInfoService.h"
#include "app/shell/settings/THVersion.h"
#include "app/shell/settings/THVersionInfoService.h"
#include "app/shell/settings/THVersionViewController.h"
#include "KynSDK/KSLogger/KynLogger.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TableViewCell.h"

// Hands the cover download to the screen without keeping the screen alive while it runs.
class THMainSettingCoverLoader : public SLResourceManagerDelegate {
 public:
  // Holds the screen only weakly, so a pending download never keeps the screen alive; the screen
  // owns the loader through coverLoader_.
  explicit THMainSettingCoverLoader(std::weak_ptr<THMainSettingViewController> screen) : screen_(std::move(screen)) {}
  bool managerDidResourceLoaded(SLResourceManager&, const std::shared_ptr<SLResource>& res) override {
    auto screen = screen_.lock();
    // Ignores answers for any URL other than the screen's current coverUrl_, so a late download of
    // an earlier cover cannot replace the one requested last. True is returned on every path.
    if (!screen || !res || res->url != screen->coverUrl_) return true;
    auto image = platform::Image::imageWithData(res->data);
    screen->showCover(image);
    return true;
  }
  bool managerResourceIOErrorWithUrl(SLResourceManager&, const std::string& url) override {
    auto screen = screen_.lock();
    // A failed download of the current cover falls back to the default image through
    // showCover(nullptr).
    if (screen && url == screen->coverUrl_) screen->showCover(nullptr);
    return true;
  }

 private:
  std::weak_ptr<THMainSettingViewController> screen_;
};

namespace {

constexpr double kMainSettingPicRowHeight = 86;
constexpr double kMainSettingRowHeight = 44;
// Rows per section.
constexpr int64_t kMainSettingRows[] = {1, 1, 4, 4, 1};

// Returns a transparent view of the given height, used for section headers and plain footers so
// that the gaps between grouped sections have exact heights.
std::shared_ptr<platform::View> mainSettingSpacer(double height) {
  auto view = std::make_shared<platform::View>(platform::Rect{0, 0, 320, height});
  view->setBackgroundColor(platform::Color::clear());
  return view;
}

}  // namespace

THMainSettingViewController::THMainSettingViewController() : platform::ViewController(kClassName) {}
THMainSettingViewController::~THMainSettingViewController() = default;

std::string THMainSettingViewController::shortNick(const std::optional<std::string>& nick) {
  // An absent nickname gives an empty label; a present one is shortened by the home screen's rule.
  return nick ? THHomeViewController::shownNickname(*nick) : std::string();
}

std::string THMainSettingViewController::downloadPageUrl(int cmd) {
  return fmt::format("http://{}/appdownload?cmd={}", THAppRecommendViewController::webHost(), cmd);
}

std::shared_ptr<platform::TableViewCell> THMainSettingViewController::makeCell(const std::string& title) {
  auto cell = std::make_shared<platform::TableViewCell>();
  cell->textLabel()->setText(title);
  cell->textLabel()->setFont(platform::Font::systemFont(16));
  // Cells made here show a disclosure arrow. The lock cell is built by hand because it carries a
  // switch and is not selectable.
  cell->setAccessoryType(platform::TableViewCellAccessoryType::DisclosureIndicator);
  return cell;
}

void THMainSettingViewController::loadView() {
  ViewController::loadView();
  auto root = view();
  root->setBackgroundColor(THPairingLayout::background());
  const auto bounds = root->bounds();
  auto back = THPairingLayout::header(*root, kTitle, "返回", kBackButtonTag);
  back->addTarget(
      this, [this](const std::shared_ptr<platform::Control>&) { clickGoReturn(); },
      platform::ControlEvents::TouchUpInside);

  // The couple's row: cover, both nicknames with a heart between, the total score.
  picCell_ = std::make_shared<platform::TableViewCell>();
  picCell_->setAccessoryType(platform::TableViewCellAccessoryType::DisclosureIndicator);
  // The cover sits at the left of the 86-point row with rounded, clipped corners. The two nickname
  // labels sit on either side of the heart, and the user's label is right-aligned against it.
  headImgView_ = std::make_shared<platform::ImageView>(platform::Rect{10, 8, 92, 69});
  headImgView_->layer()->setCornerRadius(4);
  headImgView_->setClipsToBounds(true);
  picCell_->contentView()->addSubview(headImgView_);
  uinLabel_ = THPairingLayout::label("", {106, 14, 86, 22}, 13);
  uinLabel_->setTextAlignment(platform::TextAlignment::Right);
  picCell_->contentView()->addSubview(uinLabel_);
  heartImgView_ = std::make_shared<platform::ImageView>(platform::Rect{194, 17, 16, 16});
  heartImgView_->setImage(platform::Image::imageNamed("setting_heart.png"));
  picCell_->contentView()->addSubview(heartImgView_);
  pairUinLabel_ = THPairingLayout::label("", {212, 14, 86, 22}, 13);
  picCell_->contentView()->addSubview(pairUinLabel_);
  picCell_->contentView()->addSubview(THPairingLayout::label("积分", {116, 48, 34, 20}, 13));
  // Starts at "0" and changes only when the score service answers successfully in refreshScore.
  totalScoreLabel_ = THPairingLayout::label("0", {150, 48, 120, 20}, 13);
  totalScoreLabel_->setTextColor(THPairingLayout::accent());
  picCell_->contentView()->addSubview(totalScoreLabel_);

  scoreCell_ = makeCell("积分与等级");
  notificationCell_ = makeCell("消息提醒");
  receivedInviteCell_ = makeCell("收到的邀请");
  authorityCell_ = makeCell("隐私权限");
  lockScreenCell_ = std::make_shared<platform::TableViewCell>();
  lockScreenCell_->textLabel()->setText("密码锁");
  lockScreenCell_->textLabel()->setFont(platform::Font::systemFont(16));
  lockScreenCell_->setSelectionStyle(platform::TableViewCellSelectionStyle::None);
  // The switch does not change the lock by itself; flipping it opens the lock password screen
  // through clickLockScreen.
  lockSwitch_ = std::make_shared<platform::Switch>(platform::Rect{210, 8, 79, 27});
  lockSwitch_->addTarget(
      this, [this](const std::shared_ptr<platform::Control>&) { clickLockScreen(); },
      platform::ControlEvents::ValueChanged);
  lockScreenCell_->contentView()->addSubview(lockSwitch_);
  reviewLoveHouseCell_ = makeCell("给Twynhome评分");
  helpCell_ = makeCell("意见反馈");
  aboutCell_ = makeCell("版本信息");
  versionImgView_ = std::make_shared<platform::ImageView>(platform::Rect{250, 17, 10, 10});
  versionImgView_->setImage(platform::Image::imageNamed("setting_new.png"));
  // Stays hidden until the version service reports a new version.
  versionImgView_->setHidden(true);
  aboutCell_->contentView()->addSubview(versionImgView_);
  appRecommendCell_ = makeCell("精品应用推荐");
  tellFriendCell_ = makeCell("告诉好友");

  logoutView_ = mainSettingSpacer(60);
  // The button spans the footer view minus 10 points on each side. The footer view is 60 high, and
  // the footer height adds 10 to that.
  auto logout = THPairingLayout::button(kLogoutTitle, {10, 10, bounds.size.width - 20, 44}, kLogoutButtonTag,
                                        platform::Color::hex(0xD9534F));
  logout->addTarget(
      this, [this](const std::shared_ptr<platform::Control>&) { logOut(); }, platform::ControlEvents::TouchUpInside);
  logoutView_->addSubview(logout);

  // Placed below the 44-point header, filling the rest of the root view.
  table_ = std::make_shared<platform::TableView>(platform::Rect{0, 44, bounds.size.width, bounds.size.height - 44},
                                                 platform::TableViewStyle::Grouped);
  root->addSubview(table_);
}

void THMainSettingViewController::viewDidLoad() {
  table_->setBackgroundColor(platform::Color::clear());
  auto home = THDataCenter::defaultDataCenter()->homeInfo();
  // Missing home info, user or pair gives an empty label instead of failing.
  uinLabel_->setText(shortNick(home && home->userInfo ? home->userInfo->nickname() : std::nullopt));
  pairUinLabel_->setText(shortNick(home && home->pairInfo ? home->pairInfo->nickname() : std::nullopt));

  auto self = std::static_pointer_cast<THMainSettingViewController>(shared_from_this());
  std::weak_ptr<THMainSettingViewController> weak = self;
  // Runs once per view load. A failed or non-zero answer hides the new-version mark, and the mark
  // shows only when the answer's version says a new one exists.
  THVersionInfoService::sharedService()->getVersionInfoWithBlock(
      [weak](const std::shared_ptr<THBaseServiceResponse>& response) {
        auto screen = weak.lock();
        if (!screen || !screen->versionImgView_) return;
        if (!response || response->code() != 0) {
          screen->versionImgView_->setHidden(true);
          return;
        }
        auto version = std::static_pointer_cast<THVersion>(response->userInfo());
        screen->versionImgView_->setHidden(!(version && version->mIfHaveNewVersion));
      });
  // The delegate and data source are set only after loadView has built every cell; reloadData then
  // asks for the five sections.
  table_->setDelegate(self);
  table_->setDataSource(self);
  table_->reloadData();
}

void THMainSettingViewController::viewWillAppear(bool) {
  THPairingSupport::hideNavigationBar(*this);
  // Re-read on every appearance, so a code stored or cleared on the lock screen shows here when
  // the user returns.
  lockSwitch_->setOn(THLockCode::stored().has_value());
  refreshScore();
  loadCover();
  // Paired with trackPageViewEnd in viewWillDisappear, so each visit is timed from appearance to
  // disappearance.
  EVR::trackPageViewBegin("setting");
}

void THMainSettingViewController::viewWillDisappear(bool) { EVR::trackPageViewEnd("setting"); }

// Drops every view the screen built. Pending callbacks check these members for null before using
// them, and loadView builds them again.
void THMainSettingViewController::viewDidUnload() {
  table_.reset();
  picCell_.reset();
  scoreCell_.reset();
  notificationCell_.reset();
  authorityCell_.reset();
  lockScreenCell_.reset();
  receivedInviteCell_.reset();
  reviewLoveHouseCell_.reset();
  helpCell_.reset();
  aboutCell_.reset();
  tellFriendCell_.reset();
  appRecommendCell_.reset();
  logoutView_.reset();
  headImgView_.reset();
  uinLabel_.reset();
  pairUinLabel_.reset();
  heartImgView_.reset();
  totalScoreLabel_.reset();
  lockSwitch_.reset();
  versionImgView_.reset();
}

void THMainSettingViewController::refreshScore() {
  std::weak_ptr<THMainSettingViewController> weak =
      std::static_pointer_cast<THMainSettingViewController>(shared_from_this());
  THScoreInfoService::sharedService()->getHouseScoreInfoWithBlock(
      [weak](const std::shared_ptr<THBaseServiceResponse>& response) {
        auto screen = weak.lock();
        // On any failure the label keeps its last value; a success without a score object also
        // leaves it unchanged.
        if (!screen || !screen->totalScoreLabel_ || !response || response->code() != 0) return;
        auto score = std::static_pointer_cast<THScore>(response->userInfo());
        if (score) screen->totalScoreLabel_->setText(fmt::format("{}", score->totalScore));
      });
}

void THMainSettingViewController::loadCover() {
  auto home = THDataCenter::defaultDataCenter()->homeInfo();
  // coverUrl_ is set before the request so the loader can tell this answer from older ones. With
  // no home info, no photo URL or an empty one, the default cover is shown at once.
  coverUrl_ = home ? home->photoUrl : std::nullopt;
  if (coverUrl_ && !coverUrl_->empty()) {
    // One loader is made per screen and reused for every later request.
    if (!coverLoader_) {
      coverLoader_ = std::make_shared<THMainSettingCoverLoader>(
          std::static_pointer_cast<THMainSettingViewController>(shared_from_this()));
    }
    SLResourceManager::sharedManager()->requestResourceWithUrl(coverUrl_, coverLoader_);
  } else {
    showCover(nullptr);
  }
}

void THMainSettingViewController::showCover(const std::shared_ptr<platform::Image>& image) {
  if (!headImgView_) return;
  // A null image shows the default cover image instead.
  headImgView_->setImage(image ? image : platform::Image::imageNamed(kCoverDefaultImage));
}

void THMainSettingViewController::clickGoReturn() {
  if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
}

void THMainSettingViewController::clickLockScreen() {
  EVR::trackCustomEvent("setting.screenlock", platform::Value());
  auto lock = std::make_shared<THLockPasswordController>();
  // The lock screen is told it was opened from settings, and it reports back to this screen as its
  // delegate.
  lock->setMIsPushBySettingCtr(true);
  lock->setMLockCtrlDelegate(std::static_pointer_cast<THMainSettingViewController>(shared_from_this()));
  if (auto nav = navigationController()) nav->pushViewController(lock, true);
  // The switch follows the stored code when this screen shows again.
  lockSwitch_->setOn(THLockCode::stored().has_value());
}

void THMainSettingViewController::push(const std::string& className, const char* event) {
  // The event is tracked before the navigation check, so it is counted even when nothing gets
  // pushed.
  if (event) EVR::trackCustomEvent(std::string(event), platform::Value());
  auto nav = navigationController();
  if (!nav) return;
  std::shared_ptr<platform::ViewController> screen;
  // Three screens are built directly, and the invite list is also told it opens from settings.
  // Every other name goes through the class registry; a name the registry cannot create is logged
  // and nothing is pushed.
  if (className == THVersionViewController::kClassName) {
    screen = std::make_shared<THVersionViewController>();
  } else if (className == "THInviteListViewController") {
    auto list = std::make_shared<THInviteListViewController>();
    list->setMIsSettingCtrl(true);
    screen = list;
  } else if (className == THAppRecommendViewController::kClassName) {
    screen = std::make_shared<THAppRecommendViewController>();
  } else {
    screen = platform::ClassRegistry::shared().create<platform::ViewController>(className);
  }
  if (!screen) {
    KYN_LOG(1, "settings: no screen {} in this build", className);
    return;
  }
  nav->pushViewController(screen, true);
}

void THMainSettingViewController::sendsms(const std::string& text) {
  // Without text messaging, a tip says so instead of opening the composer.
  if (platform::MessageComposeViewController::canSendText()) {
    displaySMS(text);
  } else {
    THPairingSupport::showTip(kNoSmsText, false, true, false);
  }
}

void THMainSettingViewController::displaySMS(const std::string& text) {
  auto composer = platform::MessageComposeViewController::create();
  if (!composer) return;
  // This screen is the composer's delegate and dismisses it in messageComposeViewController
  // whatever the result.
  composer->setMessageComposeDelegate(std::static_pointer_cast<THMainSettingViewController>(shared_from_this()));
  composer->setBody(text);
  presentModalViewController(composer, true);
}

void THMainSettingViewController::messageComposeViewController(platform::MessageComposeViewController& controller,
                                                               platform::MessageComposeResult) {
  controller.dismissModalViewControllerAnimated(true);
}

void THMainSettingViewController::logOut() {
  EVR::trackCustomEvent("setting.logout", platform::Value());
  auto sheet = std::make_shared<platform::ActionSheet>(
      kLogoutSheetTitle, std::static_pointer_cast<THMainSettingViewController>(shared_from_this()), "取消", "退出");
  sheet->showInView(view());
}

void THMainSettingViewController::actionSheetClickedButtonAtIndex(platform::ActionSheet& sheet, int64_t buttonIndex) {
  // Only button index 0 of the logout sheet signs out; other sheets and other buttons are ignored.
  if (sheet.title() != std::optional<std::string>(kLogoutSheetTitle) || buttonIndex != 0) return;
  // The tip view is created once and shown again on later logouts.
  if (!logoutTipView_) logoutTipView_ = SLTipView::create(kLogoutTipText, true, view(), false);
  logoutTipView_->show();
  THPairingSupport::signOut();
}

// Rows and sections outside the layout give null; the data source turns that into an empty cell,
// so the table never receives null.
std::shared_ptr<platform::TableViewCell> THMainSettingViewController::cellAt(int64_t section, int64_t row) const {
  switch (section) {
    case 0:
      return row == 0 ? picCell_ : nullptr;
    case 1:
      return row == 0 ? scoreCell_ : nullptr;
    case 2:
      switch (row) {
        case 0: return notificationCell_;
        case 1: return receivedInviteCell_;
        case 2: return authorityCell_;
        case 3: return lockScreenCell_;
        default: return nullptr;
      }
    case 3:
      switch (row) {
        case 0: return reviewLoveHouseCell_;
        case 1: return helpCell_;
        case 2: return aboutCell_;
        case 3: return appRecommendCell_;
        default: return nullptr;
      }
    case 4:
      return row == 0 ? tellFriendCell_ : nullptr;
    default:
      return nullptr;
  }
}

std::optional<int64_t> THMainSettingViewController::numberOfSectionsInTableView(platform::TableView&) { return 5; }

int64_t THMainSettingViewController::tableViewNumberOfRowsInSection(platform::TableView&, int64_t section) {
  // Bounds-checks the section before indexing kMainSettingRows. For example, section 3 gives 4,
  // while section 5 or -1 gives 0.
  return section >= 0 && section < 5 ? kMainSettingRows[section] : 0;
}

std::shared_ptr<platform::TableViewCell> THMainSettingViewController::tableViewCellForRowAtIndexPath(
    platform::TableView&, const platform::IndexPath& path) {
  auto cell = cellAt(path.section, path.row);
  return cell ? cell : std::make_shared<platform::TableViewCell>();
}

std::optional<double> THMainSettingViewController::tableViewHeightForRowAtIndexPath(platform::TableView&,
                                                                                    const platform::IndexPath& path) {
  // Only the cover row is 86 high; every other row is 44.
  return path.section == 0 && path.row == 0 ? kMainSettingPicRowHeight : kMainSettingRowHeight;
}

std::optional<double> THMainSettingViewController::tableViewHeightForHeaderInSection(platform::TableView&,
                                                                                     int64_t section) {
  return section == 0 ? 15 : 12;
}

std::optional<double> THMainSettingViewController::tableViewHeightForFooterInSection(platform::TableView&,
                                                                                     int64_t section) {
  // The last footer holds the logout view, so its height is 60 + 10 = 70 points; every other
  // footer is a 1-point spacer.
  return section == 4 && logoutView_ ? logoutView_->frame().size.height + 10 : 1;
}

std::shared_ptr<platform::View> THMainSettingViewController::tableViewViewForHeaderInSection(platform::TableView&,
                                                                                             int64_t section) {
  return mainSettingSpacer(section == 0 ? 15 : 12);
}

std::shared_ptr<platform::View> THMainSettingViewController::tableViewViewForFooterInSection(platform::TableView&,
                                                                                             int64_t section) {
  // Returns the same logoutView_ every time rather than a new view, so the button and its target
  // stay in place.
  return section == 4 && logoutView_ ? logoutView_ : mainSettingSpacer(1);
}

void THMainSettingViewController::tableViewDidSelectRowAtIndexPath(platform::TableView& table,
                                                                   const platform::IndexPath& path) {
  // Each branch handles one (section, row) pair from cellAt's layout. The lock row (2, 3) has no
  // branch because its switch acts instead.
  const auto at = [&](int64_t s, int64_t r) { return path.section == s && path.row == r; };
  if (at(0, 0)) {
    push("THBasicSettingViewController", "setting.base");
  } else if (at(1, 0)) {
    push("THScoreInfoController", "setting.integration");
  } else if (at(2, 0)) {
    push("THNotificationSettingController", "setting.remind");
  } else if (at(2, 1)) {
    push("THInviteListViewController", "setting.invite");
  } else if (at(2, 2)) {
    push("THAuthorityInfoViewController", "setting.private");
  } else if (at(3, 0)) {
    EVR::trackCustomEvent("setting.rank", platform::Value());
    // Rating opens the download page through the application instead of pushing a screen.
    platform::Application::sharedApplication()->openURL(downloadPageUrl(2));
  } else if (at(3, 1)) {
    push("THFeedbackViewController", "setting.feedback");
  } else if (at(3, 2)) {
    push(THVersionViewController::kClassName, "setting.version");
  } else if (at(3, 3)) {
    push(THAppRecommendViewController::kClassName, "setting.apprecommend");
  } else if (at(4, 0)) {
    EVR::trackCustomEvent("setting.tofriends", platform::Value());
    sendsms(fmt::format("{}\n{}", kTellFriendText, downloadPageUrl(1)));
  }
  // Every selection is deselected with animation, whether a branch handled it or not.
  table.deselectRowAtIndexPath(path, true);
}
