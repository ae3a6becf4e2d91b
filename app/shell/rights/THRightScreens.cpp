/*
 * Implements the four rights screens on a shared base. The base owns a grouped table of level
 * rows, each with a round mark that setUISelectState shows for one level. loadView builds the
 * optional header and the table, then runs the subclass's buildContent before wiring the data
 * source and delegate. Fetch answers reach each subclass's fetched(), which parses the source
 * data, moves the mark and reveals the hidden table only when the fetched levels are valid. Taps
 * go through didSelectLevel to submit, whose callback either commits the new level or restores the
 * mark. Callbacks hold weak pointers, so a screen that is gone ignores late answers.
 */
#include "app/shell/rights/THRightScreens.h"

#include <fmt/format.h>

#include "SNSLib/Foundation/SLDateUtil.h"
#include "SNSLib/Service/SNSConvertUtil.h"
#include "SNSLib/UI/SLTipView.h"
#include "app/shell/extras/THShellText.h"
#include "app/shell/home/THDataCenter.h"
#include "app/shell/home/THHomeInfo.h"
#include "app/shell/home/THUserInfo.h"
#include "app/shell/login/THLoginViewController.h"
#include "app/shell/pairing/THPairingLayout.h"
#include "app/shell/pairing/THPairingSupport.h"
#include "app/shell/rights/THRightInfoService.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/Window.h"

namespace {

using platform::Value;

// Uses the app delegate's window, and falls back to the key window when there is no delegate or it
// has no window.
std::shared_ptr<platform::View> rightScreensWindow() {
  auto app = platform::Application::sharedApplication();
  auto window = app->delegate() ? app->delegate()->window() : nullptr;
  if (!window) window = app->keyWindow();
  return window;
}

// A transparent view 320 wide and of the given height. It serves as an empty header or footer, and
// as the base of the text and label footers.
std::shared_ptr<platform::View> rightScreensSpacer(double height) {
  auto view = std::make_shared<platform::View>(platform::Rect{0, 0, 320, height});
  view->setBackgroundColor(platform::Color::clear());
  return view;
}

// A footer with a line of explanation.
std::shared_ptr<platform::View> rightScreensNote(const std::string& text, double height) {
  // An empty text gives a plain spacer. The label is inset 2 at top and bottom, so a height of 30
  // gives a label 26 high.
  auto view = rightScreensSpacer(height);
  if (!text.empty()) view->addSubview(THPairingLayout::label(text, {16, 2, 288, height - 4}, 12));
  return view;
}

// The level of a JSON value: a number, else 0 (no level).
int32_t rightScreensLevel(const Value& value) {
  // Anything numberWithObject cannot turn into a number yields 0. Neither text helper accepts 0,
  // so a missing or malformed level fails the validity checks.
  Value number = SNSConvertUtil::numberWithObject(value);
  return number.isNull() ? 0 : number.intValue();
}

// Validity means having a display text, so a new level needs a case in the service's text switch
// before a fetched value is accepted.
bool rightScreensValidLoveState(int32_t level) { return THRightInfoService::loveStateText(level).has_value(); }
bool rightScreensValidHouseVisit(int32_t level) { return THRightInfoService::houseVisitText(level).has_value(); }

}  // namespace

// ---- What the screens share

THRightScreen::THRightScreen(std::string className) : className_(std::move(className)) {}
THRightScreen::~THRightScreen() = default;

void THRightScreen::loadView() {
  ViewController::loadView();
  auto root = view();
  root->setBackgroundColor(THPairingLayout::background());
  const auto bounds = root->bounds();
  if (hasBackButton()) {
    auto back = THPairingLayout::header(*root, screenTitle(), "返回", kBackButtonTag);
    // Captured weakly so the button's handler does not keep the screen alive; a tap after the
    // screen is released does nothing.
    std::weak_ptr<THRightScreen> weak = selfAs<THRightScreen>();
    back->addTarget(
        this,
        [weak](const std::shared_ptr<platform::Control>&) {
          if (auto screen = weak.lock()) screen->goReturn();
        },
        platform::ControlEvents::TouchUpInside);
  }
  // The table fills the root from tableTop() down. With the default 54 on a root 480 high, it is
  // 426 high.
  infoTable_ = std::make_shared<platform::TableView>(
      platform::Rect{0, tableTop(), bounds.size.width, bounds.size.height - tableTop()}, platform::TableViewStyle::Grouped);
  infoTable_->setBackgroundColor(platform::Color::clear());
  root->addSubview(infoTable_);
  // Runs after the table exists because subclasses hide it and fill rows_ and infoView_. The data
  // source and delegate are set only afterwards, so the rows are in place before the table asks
  // for them.
  buildContent(*root);
  infoTable_->setDataSource(selfAs<THRightScreen>());
  infoTable_->setDelegate(selfAs<THRightScreen>());
}

void THRightScreen::viewWillAppear(bool) { THPairingSupport::hideNavigationBar(*this); }

// Releases what loadView made. Clearing rows_ matters because a later loadView calls buildContent
// again, and addLevelRow would otherwise append duplicate rows.
void THRightScreen::viewDidUnload() {
  infoTable_.reset();
  infoView_.reset();
  rows_.clear();
}

void THRightScreen::addLevelRow(int32_t level, const std::string& text) {
  LevelRow row;
  row.level = level;
  row.cell = std::make_shared<platform::TableViewCell>();
  row.cell->textLabel()->setText(text);
  // The 16-point mark is centred vertically: with the default row height of 57 its top is at 20.5,
  // and a corner radius of 8 makes it a circle.
  row.mark = std::make_shared<platform::ImageView>(platform::Rect{270, (rowHeight() - 16) / 2, 16, 16});
  row.mark->setBackgroundColor(THPairingLayout::accent());
  row.mark->layer()->setCornerRadius(8);
  row.mark->setHidden(true);
  row.cell->contentView()->addSubview(row.mark);
  rows_.push_back(std::move(row));
}

void THRightScreen::setUISelectState(int32_t level) {
  bool offered = false;
  // Example: with rows for levels 1, 2 and 4, a level of 3 or 0 matches no row, so the current
  // mark stays instead of every mark being hidden.
  for (const auto& row : rows_) offered = offered || row.level == level;
  if (!offered) return;
  for (const auto& row : rows_) row.mark->setHidden(row.level != level);
}

int32_t THRightScreen::shownLevel() const {
  for (const auto& row : rows_) {
    // Returns the first row with a visible mark. setUISelectState leaves at most one visible as
    // long as the row levels are distinct.
    if (!row.mark->isHidden()) return row.level;
  }
  return 0;
}

void THRightScreen::goReturn() {
  if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
}

void THRightScreen::showTip(const std::string& message, bool busy, std::shared_ptr<SLTipView>* keep) {
  // Busy tips are masked and handed to limitBusyTip. When keep is given it receives the tip, so
  // the caller can close it later, as submit does.
  auto tip = SLTipView::create(message, busy, rightScreensWindow(), !busy);
  if (busy) tip->setNeedsMask(true);
  tip->show();
  if (busy) THPairingSupport::limitBusyTip(tip);
  if (keep) *keep = tip;
}

void THRightScreen::fetch() {
  std::weak_ptr<THRightScreen> weak = selfAs<THRightScreen>();
  // A new service object for each request; the weak capture lets the screen be released while the
  // request is pending.
  std::make_shared<THRightInfoService>()->getOpenRightInfoWithBlock(
      [weak](const std::shared_ptr<THBaseServiceResponse>& response) {
        auto screen = weak.lock();
        // Skipped when the screen is gone or its view is unloaded, since the subclasses' fetched()
        // uses views that viewDidUnload releases.
        if (!screen || !screen->isViewLoaded()) return;
        // Any nonzero code, or no response at all, counts as a failure, and fetched() is not
        // called.
        if (!response || response->code() != 0) {
          // A fetch withdrawn at a relogin or logout did not fail: nothing to tell.
          if (!response || !response->cancelled()) screen->showTip(kFetchFailedText, false);
          return;
        }
        screen->fetched(*response);
      });
}

void THRightScreen::submit(int32_t type, int32_t level, std::function<void(bool)> done) {
  std::shared_ptr<SLTipView> busy;
  // The busy tip goes up before the request is sent. It is captured by value, so the callback
  // still holds it after the screen is released.
  showTip(kSubmittingText, true, &busy);
  std::weak_ptr<THRightScreen> weak = selfAs<THRightScreen>();
  std::make_shared<THRightInfoService>()->setOpenRightInfoWithType(
      static_cast<THRightType>(type), level,
      [weak, busy, done = std::move(done)](const std::shared_ptr<THBaseServiceResponse>& response) {
        // Closed before the screen check, so the busy tip disappears even when the screen is
        // already gone.
        busy->close();
        auto screen = weak.lock();
        if (!screen) return;
        // A missing response takes code -404, which matches neither accepted code. It counts as
        // refused, and with no cancelled flag to check, it shows the failure tip.
        const int32_t code = response ? response->code() : -404;
        const bool accepted = code == 0 || code == THRightInfoService::kAlreadySetCode;
        // A request withdrawn (a relogin cancels every request) failed nothing the user did.
        if (!accepted && !(response && response->cancelled())) screen->showTip(kSetFailedText, false);
        // done also runs on refusal, so callers can restore the mark, but it never runs once the
        // screen is gone.
        done(accepted);
      });
}

void THRightScreen::observeReturnToTheApp() {
  std::weak_ptr<THRightScreen> weak = selfAs<THRightScreen>();
  // When the app becomes active, a loaded screen reruns viewWillAppear, which refetches on the
  // screens that override it.
  activeObserver_ = platform::NotificationCenter::defaultCenter().addObserverForName(
      platform::Application::kDidBecomeActiveNotification, Value(), [weak](const platform::Notification&) {
        if (auto screen = weak.lock(); screen && screen->isViewLoaded()) screen->viewWillAppear(false);
      });
}

int64_t THRightScreen::tableViewNumberOfRowsInSection(platform::TableView&, int64_t) {
  // The first-run screen and the love-state screen show all their rows. The visit screen's
  // rowCount_ of 3 hides its fourth row, which becomes visible when rowCount_ is 4.
  return static_cast<int64_t>(std::min(visibleRowCount(), rows_.size()));
}

std::shared_ptr<platform::TableViewCell> THRightScreen::tableViewCellForRowAtIndexPath(platform::TableView&,
                                                                                      const platform::IndexPath& path) {
  const auto row = static_cast<size_t>(path.row);
  // A row outside rows_ gets a blank cell instead of indexing past the vector.
  return row < rows_.size() ? rows_[row].cell : std::make_shared<platform::TableViewCell>();
}

std::optional<double> THRightScreen::tableViewHeightForRowAtIndexPath(platform::TableView&,
                                                                      const platform::IndexPath&) {
  return rowHeight();
}

std::optional<double> THRightScreen::tableViewHeightForHeaderInSection(platform::TableView&, int64_t) { return 12; }
std::optional<double> THRightScreen::tableViewHeightForFooterInSection(platform::TableView&, int64_t) {
  // Follows infoView_'s own frame, so a 40-high footer gets 40 points; without one, the 12-point
  // spacer below is used.
  return infoView_ ? infoView_->frame().size.height : 12;
}
std::shared_ptr<platform::View> THRightScreen::tableViewViewForHeaderInSection(platform::TableView&, int64_t) {
  return rightScreensSpacer(12);
}
std::shared_ptr<platform::View> THRightScreen::tableViewViewForFooterInSection(platform::TableView&, int64_t) {
  return infoView_ ? infoView_ : rightScreensSpacer(12);
}

void THRightScreen::tableViewDidSelectRowAtIndexPath(platform::TableView& table, const platform::IndexPath& path) {
  // Deselected first so the row does not stay highlighted. The subclass then decides whether the
  // tapped level is sent.
  table.deselectRowAtIndexPath(path, true);
  const auto row = static_cast<size_t>(path.row);
  if (row < rows_.size()) didSelectLevel(rows_[row].level);
}

// ---- First run

THStartRightSettingViewController::THStartRightSettingViewController() : THRightScreen(kClassName) {}

void THStartRightSettingViewController::buildContent(platform::View& root) {
  const double width = root.bounds().size.width;
  auto title = THPairingLayout::label("谁可以看到你们的恋爱状态？", {20, 20, width - 40, 24}, 17);
  title->setTextAlignment(platform::TextAlignment::Center);
  root.addSubview(title);
  myHeadImgView_ = std::make_shared<platform::ImageView>(platform::Rect{60, 60, 80, 80});
  pairHeadImgView_ = std::make_shared<platform::ImageView>(platform::Rect{width - 140, 60, 80, 80});
  for (const auto& head : {myHeadImgView_, pairHeadImgView_}) {
    head->setBackgroundColor(platform::Color::hex(0xF6C9D4));
    head->layer()->setCornerRadius(40);
    root.addSubview(head);
  }
  myNickNameLabel_ = THPairingLayout::label("", {40, 148, 120, 20}, 14, 7286);
  pairNickNameLabel_ = THPairingLayout::label("", {width - 160, 148, 120, 20}, 14, 7287);
  for (const auto& nick : {myNickNameLabel_, pairNickNameLabel_}) {
    nick->setTextAlignment(platform::TextAlignment::Center);
    root.addSubview(nick);
  }
  // The dereference relies on each of these constants having a text in loveStateText.
  addLevelRow(kLoveStateEveryone, *THRightInfoService::loveStateText(kLoveStateEveryone));
  addLevelRow(kLoveStateFriends, *THRightInfoService::loveStateText(kLoveStateFriends));
  addLevelRow(kLoveStatePartners, *THRightInfoService::loveStateText(kLoveStatePartners));
  auto confirm = THPairingLayout::button("确定", {20, root.bounds().size.height - 70, width - 40, 44}, kSubmitButtonTag,
                                         THPairingLayout::accent());
  std::weak_ptr<THStartRightSettingViewController> weak = selfAs<THStartRightSettingViewController>();
  confirm->addTarget(
      this,
      [weak](const std::shared_ptr<platform::Control>&) {
        if (auto screen = weak.lock()) screen->submitSelectState();
      },
      platform::ControlEvents::TouchUpInside);
  root.addSubview(confirm);
}

void THStartRightSettingViewController::viewDidLoad() {
  // Preselects level 1 to match the initial values of marryOpenState_ and previousOpenState_.
  setUISelectState(kLoveStateEveryone);
  auto home = THDataCenter::defaultDataCenter()->homeInfo();
  auto me = home ? home->userInfo : nullptr;
  auto lover = home ? home->pairInfo : nullptr;
  auto nick = [](const std::shared_ptr<THUserInfo>& user) {
    // A missing user or nickname gives an empty label; otherwise the first 16 characters are kept.
    return user && user->nickname() ? THShellTextPrefixOfCharacters(*user->nickname(), 16).text : std::string();
  };
  myNickNameLabel_->setText(nick(me));
  pairNickNameLabel_->setText(nick(lover));
  // Only sex 1 gives the user the boy image and the partner the girl image. Any other value, or no
  // user, swaps the two.
  const bool boy = me && me->sex() == 1;
  myHeadImgView_->setImage(platform::Image::imageNamed(boy ? "setup_state_boy.png" : "setup_state_girl.png"));
  pairHeadImgView_->setImage(platform::Image::imageNamed(boy ? "setup_state_girl.png" : "setup_state_boy.png"));
  infoTable_->reloadData();
}

void THStartRightSettingViewController::didSelectLevel(int32_t level) {
  // Only records the choice; nothing is sent until the confirm button calls submitSelectState.
  marryOpenState_ = level;
  setUISelectState(level);
}

void THStartRightSettingViewController::submitSelectState() { selectMarryOpenRight(marryOpenState_); }

void THStartRightSettingViewController::selectMarryOpenRight(int32_t level) {
  std::weak_ptr<THStartRightSettingViewController> weak = selfAs<THStartRightSettingViewController>();
  submit(static_cast<int32_t>(THRightType::LoveState), level, [weak, level](bool accepted) {
    auto screen = weak.lock();
    if (!screen) return;
    if (!accepted) {
      // On refusal, both the mark and the pending choice go back to the last accepted level, which
      // is 1 at first.
      screen->setUISelectState(screen->previousOpenState_);
      screen->marryOpenState_ = screen->previousOpenState_;
      return;
    }
    // Only an accepted level becomes the fallback. The home-info reload is then posted with
    // IsPushRequest set to "1".
    screen->previousOpenState_ = level;
    Value object = Value::emptyDictionary();
    object.set("IsPushRequest", "1");
    platform::NotificationCenter::defaultCenter().postNotificationName(
        THLoginViewController::kLoadHomeInfoNotification, object);
  });
}

// ---- Overview

THAuthorityInfoViewController::THAuthorityInfoViewController() : THRightScreen(kClassName) {}

void THAuthorityInfoViewController::buildContent(platform::View&) {
  // Hidden until a fetch brings two valid levels.
  infoTable_->setHidden(true);
  // The label is passed by reference so each call fills the member that fetched() later writes
  // into.
  auto makeCell = [](const std::string& title, std::shared_ptr<platform::Label>& value, int64_t tag) {
    auto cell = std::make_shared<platform::TableViewCell>();
    cell->textLabel()->setText(title);
    cell->setAccessoryType(platform::TableViewCellAccessoryType::DisclosureIndicator);
    value = THPairingLayout::label("", {150, 12, 130, 20}, 14, tag);
    value->setTextAlignment(platform::TextAlignment::Right);
    cell->contentView()->addSubview(value);
    return cell;
  };
  stateSeeAuthorityCell_ = makeCell("恋爱状态外显", stateSeeAuthorityLabel_, 7283);
  visitAuthorityCell_ = makeCell("小窝访问权限", visitAuthorityLabel_, 7284);
  stateSeeAuthorityInfoView_ = rightScreensNote("设置谁可以看到你们是一对", 30);
  visitAuthorityInfoView_ = rightScreensNote("设置谁可以来你们的小窝做客", 30);
  observeReturnToTheApp();
}

void THAuthorityInfoViewController::viewWillAppear(bool animated) {
  THRightScreen::viewWillAppear(animated);
  // Every appearance refetches, including those replayed when the app becomes active.
  fetch();
}

void THAuthorityInfoViewController::fetched(const THBaseServiceResponse& response) {
  const Value& json = response.sourceData();
  // Reads houseAuthority.level and profile.user.level. A missing or non-number level becomes 0 and
  // fails validation.
  const int32_t house = rightScreensLevel(SNSConvertUtil::dictionaryWithObject(json["houseAuthority"])["level"]);
  const Value profile = SNSConvertUtil::dictionaryWithObject(json["profile"]);
  const int32_t user = rightScreensLevel(SNSConvertUtil::dictionaryWithObject(profile["user"])["level"]);
  // Each label changes only for a valid level, so an invalid one leaves the previous text in
  // place.
  if (auto text = THRightInfoService::houseVisitText(house)) visitAuthorityLabel_->setText(*text);
  if (auto text = THRightInfoService::loveStateText(user)) stateSeeAuthorityLabel_->setText(*text);
  // Both levels must be valid. Otherwise the failure tip shows and the table keeps its current
  // visibility: hidden on the first fetch, still visible after an earlier success.
  if (rightScreensValidHouseVisit(house) && rightScreensValidLoveState(user)) {
    infoTable_->setHidden(false);
    infoTable_->reloadData();
  } else {
    showTip(kFetchFailedText, false);
  }
}

// Two sections of one row each: section 0 is the love-state display and section 1 is the house
// visit.
std::optional<int64_t> THAuthorityInfoViewController::numberOfSectionsInTableView(platform::TableView&) { return 2; }
int64_t THAuthorityInfoViewController::tableViewNumberOfRowsInSection(platform::TableView&, int64_t) { return 1; }

std::shared_ptr<platform::TableViewCell> THAuthorityInfoViewController::tableViewCellForRowAtIndexPath(
    platform::TableView&, const platform::IndexPath& path) {
  return path.section == 0 ? stateSeeAuthorityCell_ : visitAuthorityCell_;
}

std::optional<double> THAuthorityInfoViewController::tableViewHeightForRowAtIndexPath(platform::TableView&,
                                                                                      const platform::IndexPath&) {
  return 44;
}

std::optional<double> THAuthorityInfoViewController::tableViewHeightForHeaderInSection(platform::TableView&,
                                                                                      int64_t section) {
  // Section 0 gets a 16-point header and the other section 13; no header view is supplied, so the
  // base class's clear spacer is used.
  return section == 0 ? 16 : 13;
}

std::optional<double> THAuthorityInfoViewController::tableViewHeightForFooterInSection(platform::TableView&,
                                                                                      int64_t section) {
  // Each footer is the 30-point note made in buildContent.
  return (section == 0 ? stateSeeAuthorityInfoView_ : visitAuthorityInfoView_)->frame().size.height;
}

std::shared_ptr<platform::View> THAuthorityInfoViewController::tableViewViewForFooterInSection(platform::TableView&,
                                                                                              int64_t section) {
  return section == 0 ? stateSeeAuthorityInfoView_ : visitAuthorityInfoView_;
}

void THAuthorityInfoViewController::tableViewDidSelectRowAtIndexPath(platform::TableView& table,
                                                                     const platform::IndexPath& path) {
  table.deselectRowAtIndexPath(path, true);
  auto nav = navigationController();
  if (!nav) return;
  if (path.section == 0) {
    // A new screen is pushed on each tap, and it fetches its own state when it appears.
    nav->pushViewController(std::make_shared<THStateSeeAuthorityViewController>(), true);
  } else {
    nav->pushViewController(std::make_shared<THVisitAuthorityViewController>(), true);
  }
}

// ---- Love-state display

THStateSeeAuthorityViewController::THStateSeeAuthorityViewController() : THRightScreen(kClassName) {}

void THStateSeeAuthorityViewController::buildContent(platform::View&) {
  // Hidden until fetched() finds a valid level for the user.
  infoTable_->setHidden(true);
  addLevelRow(kLoveStateEveryone, *THRightInfoService::loveStateText(kLoveStateEveryone));
  addLevelRow(kLoveStateFriends, *THRightInfoService::loveStateText(kLoveStateFriends));
  addLevelRow(kLoveStatePartners, *THRightInfoService::loveStateText(kLoveStatePartners));
  infoView_ = rightScreensSpacer(12);
  pairStateLabel_ = THPairingLayout::label("", {16, 0, 288, 20}, 13, 7282);
  auto footer = rightScreensSpacer(40);
  pairStateLabel_->setFrame({16, 16, 288, 20});
  footer->addSubview(pairStateLabel_);
  // The partner's setting stands under the table.
  infoView_ = footer;
  observeReturnToTheApp();
}

void THStateSeeAuthorityViewController::viewWillAppear(bool animated) {
  THRightScreen::viewWillAppear(animated);
  fetch();
}

void THStateSeeAuthorityViewController::fetched(const THBaseServiceResponse& response) {
  const Value profile = SNSConvertUtil::dictionaryWithObject(response.sourceData()["profile"]);
  const int32_t user = rightScreensLevel(SNSConvertUtil::dictionaryWithObject(profile["user"])["level"]);
  const int32_t lover = rightScreensLevel(SNSConvertUtil::dictionaryWithObject(profile["lover"])["level"]);
  // An invalid user level keeps the last known marryOpenState_ (1 at first), so the mark still
  // shows a level.
  if (rightScreensValidLoveState(user)) marryOpenState_ = user;
  setUISelectState(marryOpenState_);
  // The partner line is empty when the partner's level is invalid.
  pairStateLabel_->setText(THRightInfoService::partnerLoveStateText(lover).value_or(""));
  // The table appears only for a valid user level; an invalid partner level alone does not count
  // as a failure.
  if (rightScreensValidLoveState(user)) {
    infoTable_->setHidden(false);
    infoTable_->reloadData();
  } else {
    showTip(kFetchFailedText, false);
  }
}

void THStateSeeAuthorityViewController::didSelectLevel(int32_t level) {
  // Tapping the level that is already set sends nothing.
  if (level != marryOpenState_) selectMarryOpenRight(level);
}

void THStateSeeAuthorityViewController::selectMarryOpenRight(int32_t level) {
  // The mark moves before the server answers. marryOpenState_ still holds the old level, and that
  // is what a refusal restores.
  setUISelectState(level);
  std::weak_ptr<THStateSeeAuthorityViewController> weak = selfAs<THStateSeeAuthorityViewController>();
  submit(static_cast<int32_t>(THRightType::LoveState), level, [weak, level](bool accepted) {
    auto screen = weak.lock();
    if (!screen) return;
    if (accepted) {
      screen->marryOpenState_ = level;
    } else {
      screen->setUISelectState(screen->marryOpenState_);
    }
  });
}

// ---- House visit

THVisitAuthorityViewController::THVisitAuthorityViewController() : THRightScreen(kClassName) {}

void THVisitAuthorityViewController::buildContent(platform::View&) {
  // Hidden until fetched() finds a valid visit level.
  infoTable_->setHidden(true);
  addLevelRow(kHouseVisitEveryone, *THRightInfoService::houseVisitText(kHouseVisitEveryone));
  addLevelRow(kHouseVisitFriends, *THRightInfoService::houseVisitText(kHouseVisitFriends));
  addLevelRow(kHouseVisitPartners, *THRightInfoService::houseVisitText(kHouseVisitPartners));
  // Added last so that a row count of 3 hides this answer-question row while leaving the others
  // shown.
  addLevelRow(kHouseVisitQuestion, *THRightInfoService::houseVisitText(kHouseVisitQuestion));
  lastModifyLabel_ = THPairingLayout::label("", {16, 16, 288, 20}, 13, 7281);
  auto footer = rightScreensSpacer(40);
  footer->addSubview(lastModifyLabel_);
  infoView_ = footer;
  observeReturnToTheApp();
}

void THVisitAuthorityViewController::viewWillAppear(bool animated) {
  THRightScreen::viewWillAppear(animated);
  fetch();
}

std::string THVisitAuthorityViewController::lastModifyText(const Value& houseAuthority) {
  // No nick means no line at all, even when a time is present.
  const std::string nick = SNSConvertUtil::stringWithObject(houseAuthority["nick"]).value_or("");
  if (nick.empty()) return "";
  std::string date;
  const Value time = SNSConvertUtil::numberWithObject(houseAuthority["time"]);
  // The time is read as seconds since 1970. Without one, the line ends after the nick and its
  // separator.
  if (!time.isNull()) {
    const auto when = platform::Date::fromTimeIntervalSince1970(time.doubleValue());
    date = fmt::format("{}年{}月{}日", SLDateUtil::yearFromDate(when), SLDateUtil::monthFromDate(when),
                       SLDateUtil::ordinalityInMonthForDate(when));
  }
  const auto shown = THShellTextPrefixOfCharacters(nick, kMaxNickCharacters);
  // When the nick was cut to kMaxNickCharacters (8), an ellipsis follows; a 10-character nick
  // shows its first 8 characters and "...".
  return fmt::format("最后修改： {}  {}", shown.cut ? shown.text + "..." : shown.text, date);
}

void THVisitAuthorityViewController::fetched(const THBaseServiceResponse& response) {
  const Value house = SNSConvertUtil::dictionaryWithObject(response.sourceData()["houseAuthority"]);
  const int32_t level = rightScreensLevel(house["level"]);
  // An invalid level keeps visitState_, which starts at 0. No row offers 0, so the marks stay as
  // they were.
  if (rightScreensValidHouseVisit(level)) visitState_ = level;
  // The last-modified line updates even when the level is invalid.
  lastModifyLabel_->setText(lastModifyText(house));
  setUISelectState(visitState_);
  if (rightScreensValidHouseVisit(level)) {
    infoTable_->setHidden(false);
    // rowCount_ changes only here, so the row count follows the fetched level rather than a tapped
    // one: level 3 gives 4 rows, any other valid level gives 3.
    rowCount_ = visitState_ == kHouseVisitQuestion ? 4 : 3;
    infoTable_->reloadData();
  } else {
    showTip(kFetchFailedText, false);
  }
}

void THVisitAuthorityViewController::didSelectLevel(int32_t level) {
  // Tapping the level that is already set sends nothing.
  if (level != visitState_) selectMarryOpenRight(level);
}

void THVisitAuthorityViewController::selectMarryOpenRight(int32_t level) {
  // The mark moves at once. visitState_ keeps the old level until the server accepts, and a
  // refusal restores the mark to it.
  setUISelectState(level);
  std::weak_ptr<THVisitAuthorityViewController> weak = selfAs<THVisitAuthorityViewController>();
  submit(static_cast<int32_t>(THRightType::HouseVisit), level, [weak, level](bool accepted) {
    auto screen = weak.lock();
    if (!screen) return;
    if (accepted) {
      screen->visitState_ = level;
    } else {
      screen->setUISelectState(screen->visitState_);
    }
  });
}

// Registers each screen as a ViewController under its kClassName, so the registry can create it
// from that name.
void THRightScreensRegister() {
  auto& registry = platform::ClassRegistry::shared();
  registry.registerType<platform::ViewController, THStartRightSettingViewController>(
      THStartRightSettingViewController::kClassName);
  registry.registerType<platform::ViewController, THAuthorityInfoViewController>(
      THAuthorityInfoViewController::kClassName);
  registry.registerType<platform::ViewController, THStateSeeAuthorityViewController>(
      THStateSeeAuthorityViewController::kClassName);
  registry.registerType<platform::ViewController, THVisitAuthorityViewController>(
      THVisitAuthorityViewController::kClassName);
}
