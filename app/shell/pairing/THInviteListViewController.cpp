/*
 * Runs the received-invitations screen. loadView builds the table under a 44-point header, along
 * with the settings cell and its switch, the footer note and the first header label. viewDidLoad
 * makes the screen the table's delegate and data source. In flow mode it loads the list at once;
 * in settings mode it first reads home info to set the switch, and loads the list only when
 * invitations are allowed. Each inviter is one section with one row, and in settings mode section
 * 0 is the switch cell, so inviter sections are offset by settingSections(). Service callbacks
 * hold the screen weakly, and accept and reject arrive through the cell delegate.
 */
#include "app/shell/pairing/THInviteListViewController.h"

#include <algorithm>

#include "SNSLib/UI/SLTipView.h"
#include "app/shell/home/THHomeInfo.h"
#include "app/shell/home/THHomeInfoService.h"
#include "app/shell/home/THUserInfo.h"
#include "app/shell/pair/THPairRelationService.h"
#include "app/shell/pairing/THLoveHouseInfoService.h"
#include "app/shell/pairing/THPairingLayout.h"
#include "app/shell/pairing/THPairingSupport.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Switch.h"

namespace {

using platform::Rect;

// Height of the settings section's header (section 0), used only in settings mode.
constexpr double kInviteListSettingHeaderHeight = 14;
// Height of the first inviter section's header; headView_ is built to this height.
constexpr double kInviteListFirstHeaderHeight = 40;
// Header height of every later inviter section.
constexpr double kInviteListOtherHeaderHeight = 10;
// Footer height of inviter sections; the footer view built in tableViewViewForFooterInSection uses
// it too.
constexpr double kInviteListFooterHeight = 1;

}  // namespace

THInviteListViewController::THInviteListViewController()
    : ViewController("THInviteListViewController"),
      homeService_(std::make_shared<THHomeInfoService>()),
      houseInfoService_(std::make_shared<THLoveHouseInfoService>()),
      getInviteListService_(std::make_shared<THPairRelationService>()),
      acceptInviteService_(std::make_shared<THPairRelationService>()),
      rejectInviteService_(std::make_shared<THPairRelationService>()) {}

// Turns the shared pointer from self() into a weak one, which the service callbacks capture.
std::weak_ptr<THInviteListViewController> THInviteListViewController::weakSelf() {
  return self();
}

// static_pointer_cast does no runtime check, so this relies on sharedController() returning this
// very object.
std::shared_ptr<THInviteListViewController> THInviteListViewController::self() {
  return std::static_pointer_cast<THInviteListViewController>(sharedController());
}

void THInviteListViewController::loadView() {
  ViewController::loadView();
  auto root = view();
  root->setBackgroundColor(THPairingLayout::background());
  const double width = root->bounds().size.width;
  // The table starts below the 44-point header bar. For example, a 480-point-high root gives a
  // table 436 points high at y 44.
  tableView_ = std::make_shared<platform::TableView>(Rect{0, 44, width, root->bounds().size.height - 44},
                                                     platform::TableViewStyle::Plain);
  tableView_->setSeparatorStyle(platform::TableViewCellSeparatorStyle::None);
  root->addSubview(tableView_);
  auto back = THPairingLayout::header(*root, "收到的邀请", "返回", kBackButtonTag);
  // The back button's target captures the screen weakly, so the button does not keep the screen
  // alive.
  std::weak_ptr<THInviteListViewController> weak = self();
  back->addTarget(
      this,
      [weak](const std::shared_ptr<platform::Control>&) {
        if (auto screen = weak.lock()) screen->clickGoBackBtn();
      },
      platform::ControlEvents::TouchUpInside);

  // The settings cell is built in both modes, but the table is given it only in settings mode, as
  // section 0.
  settingCell_ = std::make_shared<platform::TableViewCell>();
  settingCell_->setFrame({0, 0, width, 50});
  settingCell_->setBackgroundColor(platform::Color::whiteColor());
  settingCell_->contentView()->addSubview(THPairingLayout::label("接受别人的情侣邀请", {14, 14, 200, 22}, 16));
  // The switch sits near the right edge. With width 320 it starts at x 226 and ends at 305,
  // leaving 15 points of margin.
  switch_ = std::make_shared<platform::Switch>(Rect{width - 94, 11, 79, 27});
  switch_->setTag(kSwitchTag);
  switch_->addTarget(
      this,
      [weak](const std::shared_ptr<platform::Control>& sender) {
        auto screen = weak.lock();
        // Only a Switch sender, while the screen still exists, reaches setAcceptInvite.
        auto control = std::dynamic_pointer_cast<platform::Switch>(sender);
        if (screen && control) screen->setAcceptInvite(*control);
      },
      platform::ControlEvents::ValueChanged);
  settingCell_->contentView()->addSubview(switch_);
  // The footer of settings section 0. Its frame height (30) is also what
  // tableViewHeightForFooterInSection reports.
  settingInfoView_ = THPairingLayout::label("关闭后，别人将无法向你发送情侣邀请", {14, 0, width - 28, 30}, 12);
  // The header of the first inviter section, which is section settingSections(). The same view
  // object is returned each time it is asked for.
  headView_ = THPairingLayout::label("  以下好友邀请你成为TA的另一半", {0, 0, width, kInviteListFirstHeaderHeight}, 14);
}

void THInviteListViewController::viewDidLoad() {
  tableView_->setBackgroundColor(platform::Color::clear());
  // The table holds its delegate and data source weakly, so they do not keep the screen alive.
  tableView_->setDelegate(std::weak_ptr<platform::TableViewDelegate>(self()));
  tableView_->setDataSource(std::weak_ptr<platform::TableViewDataSource>(self()));
  // Flow mode lists invitations right away. Settings mode waits for home info, so the switch shows
  // the server's value before anything is listed.
  if (!isSettingCtrl_) {
    loadInviteList();
    return;
  }
  // The screen owns its services, which keep these blocks until answered: a block holds the
  // screen weakly, and one answered after the screen went touches nothing of it.
  homeService_->getHomeInfoWithBlock([weak = weakSelf()](const std::shared_ptr<THHomeServiceResponse>& response) {
    auto screen = weak.lock();
    if (!screen) return;
    // Failure means a nonzero code or missing home or user info. A cancelled response is dropped
    // silently.
    if (response->code() == 0 && response->homeInfo && response->homeInfo->userInfo) {
      const bool on = response->homeInfo->userInfo->canInvite();
      if (screen->switch_) screen->switch_->setOn(on);
      if (screen->tableView_) screen->tableView_->reloadData();
      // The list is fetched only when invitations are allowed; otherwise the table shows just the
      // settings section.
      if (on) screen->loadInviteList();
    } else if (!response->cancelled()) {
      THPairingSupport::showTip(kSettingReadFailedText, false, true, false);
    }
  });
}

void THInviteListViewController::viewWillAppear(bool) {
  THPairingSupport::hideNavigationBar(*this);
}

void THInviteListViewController::viewDidAppear(bool) {
  if (!isSettingCtrl_) THPairingSupport::removeLockPasswd();
}

void THInviteListViewController::loadInviteList() {
  getInviteListService_->getInviteListWithBlock(
      [weak = weakSelf()](const std::shared_ptr<THBaseServiceResponse>& response) {
        auto screen = weak.lock();
        if (!screen) return;
        // Success needs code 0, a userInfo payload and an "inviters" array in the source data.
        if (response->code() != 0 || !response->userInfo() || !response->sourceData()["inviters"].isArray()) {
          // A fetch withdrawn at a relogin or logout did not fail: nothing to tell.
          if (!response->cancelled()) THPairingSupport::showTip(kListFailedText, false, true, false);
          return;
        }
        // The cast assumes the payload is an Inviters list; the check above only rules out null.
        const auto& list = *std::static_pointer_cast<THPairRelationService::Inviters>(response->userInfo());
        // On an empty answer, only the tip is shown; inviteList_ and the table keep whatever they
        // held.
        if (list.empty()) {
          THPairingSupport::showTip(kNoInvitersText, false, true, false);
          return;
        }
        // Replaces the previous list with at most kMaxInviters entries, in received order. For
        // example, 620 inviters leaves the first 500.
        screen->inviteList_.assign(list.begin(),
                                   list.begin() + static_cast<std::ptrdiff_t>(std::min(list.size(), kMaxInviters)));
        if (screen->tableView_) screen->tableView_->reloadData();
      });
}

void THInviteListViewController::setAcceptInvite(platform::Switch& sender) {
  // A loading tip is shown before the request, and every path of the callback closes it, including
  // when the screen is gone.
  auto tip = THPairingSupport::showTip(std::string(), true, false, true);
  // The switch already shows the new value, so this is the state the user asked for.
  const bool on = sender.isOn();
  houseInfoService_->setCanAcceptInviteWithBlock(
      on, [weak = weakSelf(), tip, on](const std::shared_ptr<THBaseServiceResponse>& r) {
        auto screen = weak.lock();
        if (!screen) {
          tip->close();
          return;
        }
        if (r->code() != 0) {
          // On failure the switch is turned back to the state it had before the tap.
          if (screen->switch_) screen->switch_->setOn(!on, true);
          tip->close();
          // A request withdrawn (a relogin cancels every request) failed nothing the user did.
          if (!r->cancelled()) THPairingSupport::showTip(kSetFailedText, false, true, false);
          return;
        }
        tip->close();
        // Turning invitations on fetches the list; turning them off empties it, so only the
        // settings section remains.
        if (on) {
          screen->loadInviteList();
        } else {
          screen->inviteList_.clear();
          if (screen->tableView_) screen->tableView_->reloadData();
        }
      });
}

bool THInviteListViewController::clickAccept(THInviteListCell& cell) {
  // With a missing or empty uin there is no request: a tip is shown and the tap still counts as
  // handled.
  if (!cell.mUinStr() || cell.mUinStr()->empty()) {
    THPairingSupport::showTip(kNoNumberText, false, true, true);
    return true;
  }
  auto tip = THPairingSupport::showTip(kAcceptingText, true, false, true);
  // This callback captures only the tip, not the screen, so it runs in full even after the screen
  // is released.
  acceptInviteService_->acceptPersonWithBlock(cell.mUinStr(), 1,
                                              [tip](const std::shared_ptr<THBaseServiceResponse>& r) {
                                                tip->close();
                                                if (r->code() != 0) {
                                                  // Withdrawn at a relogin or logout: nothing to tell.
                                                  if (!r->cancelled()) {
                                                    THPairingSupport::showTip(kAcceptFailedText, false, true, false);
                                                  }
                                                  return;
                                                }
                                                // A successful accept leaves the list alone and asks
                                                // for home info to be reloaded instead.
                                                THPairingSupport::postLoadHomeInfo();
                                              });
  return true;
}

bool THInviteListViewController::clickReject(THInviteListCell& cell) {
  if (!cell.mUinStr() || cell.mUinStr()->empty()) {
    THPairingSupport::showTip(kNoNumberText, false, true, true);
    return true;
  }
  auto tip = THPairingSupport::showTip(kRejectingText, false, true, true);
  // The uin is copied now, because the cell may be reused for another inviter before the answer
  // arrives.
  const std::string uin = *cell.mUinStr();
  rejectInviteService_->rejectPersonWithBlock(
      uin, 1, [weak = weakSelf(), tip, uin](const std::shared_ptr<THBaseServiceResponse>& r) {
        auto screen = weak.lock();
        if (!screen) {
          tip->close();
          return;
        }
        if (r->code() != 0) {
          tip->close();
          // Withdrawn at a relogin or logout: nothing to tell.
          if (!r->cancelled()) THPairingSupport::showTip(kRejectFailedText, false, true, false);
          return;
        }
        // The refused inviter is removed locally and the table is reloaded; the list is not
        // fetched again.
        screen->deleteInviteFromArray(uin);
        if (screen->tableView_) screen->tableView_->reloadData();
        tip->close();
      });
  return true;
}

// A linear scan that erases only the first entry whose "uin" matches. Entries without "uin" are
// skipped, and no match changes nothing. Returning straight after erase keeps the loop off the
// invalidated iterator.
void THInviteListViewController::deleteInviteFromArray(const std::string& uin) {
  for (auto it = inviteList_.begin(); it != inviteList_.end(); ++it) {
    auto found = it->find("uin");
    if (found != it->end() && found->second == uin) {
      inviteList_.erase(it);
      return;
    }
  }
}

void THInviteListViewController::clickGoBackBtn() {
  // With no navigation controller, nothing happens.
  if (auto navigation = navigationController()) navigation->popViewControllerAnimated(true);
}

std::optional<int64_t> THInviteListViewController::numberOfSectionsInTableView(platform::TableView&) {
  // Setting sections plus one section per inviter. For example, settings mode with 3 inviters
  // gives 4 sections.
  return settingSections() + static_cast<int64_t>(inviteList_.size());
}

int64_t THInviteListViewController::tableViewNumberOfRowsInSection(platform::TableView&, int64_t) {
  return 1;
}

std::shared_ptr<platform::TableViewCell> THInviteListViewController::tableViewCellForRowAtIndexPath(
    platform::TableView& table, const platform::IndexPath& path) {
  // In settings mode, section 0 always gets the single shared settingCell_ and is never dequeued.
  if (isSettingCtrl_ && path.section == 0) return settingCell_;
  // Maps a section to its list index. For example, in settings mode section 2 gives index 1, and
  // in flow mode section 2 gives index 2.
  const int64_t index = path.section - settingSections();
  auto cell = std::dynamic_pointer_cast<THInviteListCell>(
      table.dequeueReusableCellWithIdentifier(THInviteListCell::kReuseIdentifier));
  if (!cell) cell = std::make_shared<THInviteListCell>();
  // The delegate is set every time, because a dequeued cell may come from anywhere.
  cell->setMDelegate(std::weak_ptr<THInviteCellDelegate>(self()));
  // With an index out of range, a reused cell keeps the uin and nickname it already had.
  if (index >= 0 && index < static_cast<int64_t>(inviteList_.size())) {
    const auto& inviter = inviteList_[static_cast<size_t>(index)];
    auto uin = inviter.find("uin");
    auto nick = inviter.find("nick");
    cell->setMUinStr(uin == inviter.end() ? std::nullopt : std::optional<std::string>(uin->second));
    cell->setMNickNameStr(nick == inviter.end() ? std::nullopt : std::optional<std::string>(nick->second));
  }
  cell->layoutCellUI();
  return cell;
}

std::optional<double> THInviteListViewController::tableViewHeightForRowAtIndexPath(platform::TableView&,
                                                                                   const platform::IndexPath& path) {
  // The settings row is as tall as settingCell_'s frame (50); it falls back to 0 only if the cell
  // was never built.
  if (isSettingCtrl_ && path.section == 0) return settingCell_ ? settingCell_->frame().size.height : 0.0;
  return THInviteListCell::kHeight;
}

std::optional<double> THInviteListViewController::tableViewHeightForHeaderInSection(platform::TableView&,
                                                                                    int64_t section) {
  // Settings mode gives section 0 14, section 1 40 and the rest 10. Flow mode gives section 0 40
  // and the rest 10.
  if (isSettingCtrl_) {
    if (section == 0) return kInviteListSettingHeaderHeight;
    return section == 1 ? kInviteListFirstHeaderHeight : kInviteListOtherHeaderHeight;
  }
  return section == 0 ? kInviteListFirstHeaderHeight : kInviteListOtherHeaderHeight;
}

std::optional<double> THInviteListViewController::tableViewHeightForFooterInSection(platform::TableView&,
                                                                                    int64_t section) {
  // The settings footer is the note label, 30 points high.
  if (isSettingCtrl_ && section == 0) return settingInfoView_ ? settingInfoView_->frame().size.height : 0.0;
  return kInviteListFooterHeight;
}

std::shared_ptr<platform::View> THInviteListViewController::tableViewViewForHeaderInSection(platform::TableView&,
                                                                                            int64_t section) {
  // Only the first inviter section gets the caption; every other header is a fresh empty view.
  if (section == settingSections()) return headView_;
  return std::make_shared<platform::View>();
}

std::shared_ptr<platform::View> THInviteListViewController::tableViewViewForFooterInSection(platform::TableView&,
                                                                                            int64_t section) {
  if (isSettingCtrl_ && section == 0) return settingInfoView_;
  // Each inviter footer is a fresh view of fixed width 320, whatever the screen width.
  return std::make_shared<platform::View>(Rect{0, 0, 320, kInviteListFooterHeight});
}
