/*
 * Shows the groups of the signed-in user's Lumo friends and lets the user pick one. viewDidLoad
 * chooses the account's store, asks the screen's own pairing service for the friends, and shows
 * the stored groups at once. applyFriendsAnswer later rebuilds the store through getFriensList and
 * reads the groups again. A chosen row pushes a friend screen that is kept in frendSelectCtrl_, so
 * a late answer can hand it its group again. listKnown_ and groupList_ together decide when the
 * "no friends" label shows.
 */
#include "app/shell/pairing/SNSLumoFriendsGroupViewController.h"

#include <cstdlib>

#include "SNSLib/CoreData/SNSCoreData.h"
#include "SNSLib/Service/SNSConvertUtil.h"
#include "SNSLib/UI/SLTipView.h"
#include "app/shell/THAccount.h"
#include "app/shell/home/THUserInfo.h"
#include "app/shell/navigator/THViewControllerNavigator.h"
#include "app/shell/pair/THPairRelationService.h"
#include "app/shell/pairing/THLumoFriendDataBase.h"
#include "app/shell/pairing/THPairingLayout.h"
#include "app/shell/pairing/THPairingSupport.h"
#include "platform/foundation/Log.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationController.h"

namespace {

using platform::Rect;

// "fuin" as a 64-bit integer: a number, or the leading number of a text; 0 otherwise.
int64_t friendsGroupNumber(const platform::Value& value) {
  // A text such as "0012abc" gives 12, and "abc" gives 0. Anything that is neither a number nor a
  // text also gives 0.
  if (value.isNumber()) return value.int64Value();
  if (value.isString()) return std::strtoll(value.string().c_str(), nullptr, 10);
  return 0;
}

}  // namespace

SNSLumoFriendsGroupViewController::SNSLumoFriendsGroupViewController()
    : ViewController("SNSLumoFriendsGroupViewController"), getFriendsService_(std::make_shared<THPairRelationService>()) {}

std::shared_ptr<SNSLumoFriendsGroupViewController> SNSLumoFriendsGroupViewController::self() {
  return std::static_pointer_cast<SNSLumoFriendsGroupViewController>(sharedController());
}

void SNSLumoFriendsGroupViewController::loadView() {
  ViewController::loadView();
  auto root = view();
  root->setBackgroundColor(THPairingLayout::background());
  const double width = root->bounds().size.width;
  // The table starts 44 points down and is 44 points shorter, leaving room for the header bar.
  tableView_ = std::make_shared<platform::TableView>(Rect{0, 44, width, root->bounds().size.height - 44});
  root->addSubview(tableView_);
  emptyLabel_ = THPairingLayout::label(kNoFriendsText, Rect{0, 120, width, 24}, 15);
  emptyLabel_->setTextAlignment(platform::TextAlignment::Center);
  emptyLabel_->setHidden(true);
  root->addSubview(emptyLabel_);
  auto back = THPairingLayout::header(*root, "选择好友", "返回", kBackButtonTag);
  // The button holds the screen only weakly, so it cannot keep a closed screen alive.
  std::weak_ptr<SNSLumoFriendsGroupViewController> weak = self();
  back->addTarget(
      this, [weak](const std::shared_ptr<platform::Control>&) {
        if (auto screen = weak.lock()) screen->clickGoBackBtn();
      },
      platform::ControlEvents::TouchUpInside);
}

void SNSLumoFriendsGroupViewController::viewDidLoad() {
  // The account's own store: its name is made of the signed-in decimal number only; any other
  // number leaves the store alone and the picker empty.
  const auto uin = THAccount::uin();
  // With no signed-in number there is no file name, so storeReady_ stays false.
  const auto fileName = uin ? SNSCoreData::fileNameForAccount(*uin) : std::nullopt;
  if (fileName) {
    // The data model is named before the file is set, because the store is opened on that model.
    SNSCoreData::setDataModelName(SNSCoreData::kAppModelName);
    storeReady_ = SNSCoreData::sharedCoreData()->setSQLiteFileName(*fileName);
  }
  tableView_->setBackgroundColor(platform::Color::clear());
  tableView_->setDataSource(std::weak_ptr<platform::TableViewDataSource>(self()));
  tableView_->setDelegate(std::weak_ptr<platform::TableViewDelegate>(self()));
  if (!storeReady_) {
    TWYN_LOG_ERROR("friend picker: no store for the signed-in account");
    THPairingSupport::showTip(kNoStoreText, false, true, false);
    tableView_->reloadData();
    // With no store the list counts as known, so the empty message shows at once and no request is
    // sent.
    listKnown_ = true;
    showEmptyMessage();
    return;
  }
  // The screen owns the service that keeps this block until answered: the block holds it weakly.
  std::weak_ptr<SNSLumoFriendsGroupViewController> weak = self();
  getFriendsService_->getLumoFriendsListWithBlock([weak](const std::shared_ptr<THBaseServiceResponse>& response) {
    if (auto screen = weak.lock()) screen->applyFriendsAnswer(response->sourceData());
  });
  // Reads the groups stored by an earlier visit right away, before the server has answered.
  readGroups();
}

void SNSLumoFriendsGroupViewController::applyFriendsAnswer(const platform::Value& answer) {
  const platform::Value& items = answer["item"];
  // Set before any branch, so a failed or empty answer also lets the empty message show.
  listKnown_ = true;
  if (!items.isArray()) {
    THPairingSupport::showTip(kLoadFailedText, false, true, false);
    showEmptyMessage();
    return;
  }
  // An empty list, or a screen without a store, leaves the store and the shown groups as they are.
  if (items.empty() || !storeReady_) {
    showEmptyMessage();
    return;
  }
  getFriensList(items);
  readGroups();
  // An open friend screen takes the group of the same name from the rebuilt store.
  if (auto picker = frendSelectCtrl_) {
    auto group = getGroupInList(picker->groupName, groupList_);
    // If no group of that name survived the rebuild, the friend screen is left with no name and a
    // null group.
    picker->groupName = group ? group->name() : std::nullopt;
    picker->group = group;
    picker->flushFriendList();
  }
}

void SNSLumoFriendsGroupViewController::readGroups() {
  groupList_ = storeReady_ ? THLumoFriendDataBase::sharedDataBase().getAllGroups()
                           : std::vector<std::shared_ptr<THLumoGroup>>{};
  // The table may already be gone after viewDidUnload; the groups are still read.
  if (tableView_) tableView_->reloadData();
  showEmptyMessage();
}

void SNSLumoFriendsGroupViewController::showEmptyMessage() {
  if (emptyLabel_) emptyLabel_->setHidden(!listKnown_ || !groupList_.empty());
}

void SNSLumoFriendsGroupViewController::viewWillAppear(bool) { THPairingSupport::hideNavigationBar(*this); }

void SNSLumoFriendsGroupViewController::viewDidUnload() {
  tableView_.reset();
  emptyLabel_.reset();
  groupList_.clear();
}

void SNSLumoFriendsGroupViewController::getFriensList(const platform::Value& items) {
  auto& store = THLumoFriendDataBase::sharedDataBase();
  // Every group is removed before the new ones are written, so the store holds only what this
  // answer brings.
  store.removeAllGroups();
  // The rows on show were deleted with the store: they are read again right after.
  groupList_.clear();
  std::vector<std::shared_ptr<THLumoGroup>> made;
  int64_t position = 0;
  for (const platform::Value& item : items.array()) {
    // This is checked before counting, so at most kMaxFriendItems items are looked at. For
    // example, 2500 items stop after 2000, with a warning.
    if (static_cast<size_t>(position) >= kMaxFriendItems) {
      TWYN_LOG_WARN("friend list cut at {} of {} items", kMaxFriendItems, items.size());
      break;
    }
    // Positions start at 1 and also count skipped items. The friend ids therefore follow the
    // items' order in the answer, with gaps.
    ++position;
    const platform::Value& groupValue = item["group"];
    if (!groupValue.isString()) continue;
    const std::string name = groupValue.string();
    auto buddy = store.newLumoFriend();
    if (!buddy) continue;
    buddy->setNickName(SNSConvertUtil::stringWithObject(item["nick"]));
    buddy->setUin(std::to_string(friendsGroupNumber(item["fuin"])));
    buddy->setInsertId(position);
    // Groups are looked up only among those made in this pass. A group's insert id is the position
    // of its first friend.
    auto group = getGroupInList(name, made);
    if (!group) {
      group = store.newLumoGroup();
      if (!group) continue;
      group->setInsertId(position);
      group->setName(name);
      made.push_back(group);
    }
    group->addFriend(buddy);
  }
}

std::shared_ptr<THLumoGroup> SNSLumoFriendsGroupViewController::getGroupInList(
    const std::optional<std::string>& name, const std::vector<std::shared_ptr<THLumoGroup>>& list) {
  for (const auto& group : list) {
    // The first group in list order whose name equals the one asked for wins.
    if (group->name() == name) return group;
  }
  return nullptr;
}

void SNSLumoFriendsGroupViewController::clickGoBackBtn() {
  // Without a store there is nothing to empty; the shown list is cleared either way.
  if (storeReady_) {
    THLumoFriendDataBase::sharedDataBase().removeAllGroups();
    THLumoFriendDataBase::sharedDataBase().save();
  }
  groupList_.clear();
  if (auto navigation = navigationController()) navigation->popViewControllerAnimated(true);
}

void SNSLumoFriendsGroupViewController::selectFriend(const std::shared_ptr<THLumoFriend>& buddy) {
  if (!buddy) return;
  const auto uin = buddy->uin();
  const auto nick = buddy->nickName();
  if (auto partner = THPairingSupport::ensurePairInfo()) {
    partner->setUin(uin);
    partner->setNickname(nick);
  }
  // The store is emptied and saved whatever storeReady_ says. This happens before "invite" opens
  // with the friend's number, or with an empty value when there is none.
  THLumoFriendDataBase::sharedDataBase().removeAllGroups();
  THLumoFriendDataBase::sharedDataBase().save();
  if (auto navigator = THViewControllerNavigator::sharedNavigator()) {
    navigator->navigateWithIdentifier("invite", uin ? platform::Value(*uin) : platform::Value(), false);
  }
}

int64_t SNSLumoFriendsGroupViewController::tableViewNumberOfRowsInSection(platform::TableView&, int64_t) {
  return static_cast<int64_t>(groupList_.size());
}

std::shared_ptr<platform::TableViewCell> SNSLumoFriendsGroupViewController::tableViewCellForRowAtIndexPath(
    platform::TableView& table, const platform::IndexPath& path) {
  auto cell = std::dynamic_pointer_cast<SNSFriendsGroupCell>(
      table.dequeueReusableCellWithIdentifier(SNSFriendsGroupCell::kReuseIdentifier));
  if (!cell) cell = std::make_shared<SNSFriendsGroupCell>();
  cell->setAccessoryType(platform::TableViewCellAccessoryType::DisclosureIndicator);
  // A row outside the list leaves the cell's name as it was.
  if (path.row >= 0 && path.row < static_cast<int64_t>(groupList_.size())) {
    cell->setNameStr(groupList_[static_cast<size_t>(path.row)]->name());
  }
  return cell;
}

std::optional<double> SNSLumoFriendsGroupViewController::tableViewHeightForRowAtIndexPath(platform::TableView&,
                                                                                          const platform::IndexPath&) {
  return kRowHeight;
}

void SNSLumoFriendsGroupViewController::tableViewDidSelectRowAtIndexPath(platform::TableView&,
                                                                         const platform::IndexPath& path) {
  if (path.row < 0 || path.row >= static_cast<int64_t>(groupList_.size())) return;
  const auto& group = groupList_[static_cast<size_t>(path.row)];
  // A new friend screen is made for each selection. It is kept so that applyFriendsAnswer can
  // update the screen on show.
  frendSelectCtrl_ = std::make_shared<THLumoFriendSelectViewController>();
  frendSelectCtrl_->group = group;
  frendSelectCtrl_->groupName = group->name();
  if (auto navigation = navigationController()) navigation->pushViewController(frendSelectCtrl_, true);
}
