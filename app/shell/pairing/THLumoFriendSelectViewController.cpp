/*
 * Builds the friend picker's two cell types and the screen that lists the friends of one group.
 * viewDidLoad connects the search field and table to the screen and fills friendsList_ from
 * `group`, sorted by insertId. Each keystroke runs showSearch, which replaces friendsList_ with
 * the matching friends, and flushFriendList rebuilds the list after the store changes. The table's
 * data-source methods read only friendsList_, so the list must be replaced before reloadData for
 * row counts and cells to agree. Choosing a row hands that friend to
 * SNSLumoFriendsGroupViewController::selectFriend.
 */
#include "app/shell/pairing/THLumoFriendSelectViewController.h"

#include <algorithm>

#include "SNSLib/Foundation/SLStringUtil.h"
#include "SNSLib/Resource/SLResource.h"
#include "SNSLib/Resource/SLResourceManager.h"
#include "app/shell/home/THUserInfo.h"
#include "app/shell/pairing/SNSLumoFriendsGroupViewController.h"
#include "app/shell/pairing/THLumoFriendDataBase.h"
#include "app/shell/pairing/THPairingLayout.h"
#include "app/shell/pairing/THPairingSupport.h"
#include "platform/foundation/Text.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"

namespace {
using platform::Rect;
}  // namespace

// ---- Cells

SNSFriendsGroupCell::SNSFriendsGroupCell() : TableViewCell(platform::TableViewCellStyle::Default, kReuseIdentifier) {
  // The cell's height comes from the group screen's row height, so it matches the rows that group
  // screen reports.
  setFrame({0, 0, 320, SNSLumoFriendsGroupViewController::kRowHeight});
  nameLabel_ = THPairingLayout::label("", {14, 9, 260, 22}, 16);
  contentView()->addSubview(nameLabel_);
}

// An absent name shows as empty text, so a reused cell never keeps the previous group's name.
void SNSFriendsGroupCell::setNameStr(const std::optional<std::string>& name) { nameLabel_->setText(name.value_or("")); }

SNSLumoFriendCell::SNSLumoFriendCell() : TableViewCell(platform::TableViewCellStyle::Default, kReuseIdentifier) {
  setFrame({0, 0, 320, THLumoFriendSelectViewController::kRowHeight});
  // The tinted 44×44 square is what shows until a portrait image arrives, and also when none does.
  headImgView_ = std::make_shared<platform::ImageView>(Rect{10, 6, 44, 44});
  headImgView_->setBackgroundColor(platform::Color::hex(0xF3D5DD));
  nickLabel_ = THPairingLayout::label("", {64, 17, 240, 22}, 16);
  contentView()->addSubview(headImgView_);
  contentView()->addSubview(nickLabel_);
}

// Must run after uin and nickName are set, because the portrait URL is derived from uin. The old
// image is cleared before the request so a reused cell does not show the previous friend's
// portrait while the new one loads.
void SNSLumoFriendCell::layoutCellUI() {
  portraitUrl_ = THUserInfo::defaultPortraitUrl(uin);
  headImgView_->setImage(nullptr);
  // The cell registers itself as the delegate that receives the loaded resource.
  SLResourceManager::sharedManager()->requestResourceWithUrl(
      portraitUrl_, std::dynamic_pointer_cast<SLResourceManagerDelegate>(shared()));
  nickLabel_->setText(nickName.value_or(""));
}

// Replies for any URL other than the latest request are dropped. For example, a cell showing
// friend A is reused for friend B, and A's portrait then arrives: its url differs from
// portraitUrl_, so B's row is left alone.
bool SNSLumoFriendCell::managerDidResourceLoaded(SLResourceManager&, const std::shared_ptr<SLResource>& res) {
  if (!res || res->url != portraitUrl_) return true;
  // Data that does not decode into an image leaves the placeholder in place.
  if (auto image = platform::Image::imageWithData(res->data)) headImgView_->setImage(image);
  return true;
}

// A failed load leaves the tinted placeholder.
bool SNSLumoFriendCell::managerResourceIOErrorWithUrl(SLResourceManager&, const std::string&) { return true; }

// ---- The friend screen

THLumoFriendSelectViewController::THLumoFriendSelectViewController() : ViewController("THLumoFriendSelectViewController") {}

// The controller's own shared pointer, used to hand out weak references as delegates and in the
// back button's action.
std::shared_ptr<THLumoFriendSelectViewController> THLumoFriendSelectViewController::self() {
  return std::static_pointer_cast<THLumoFriendSelectViewController>(sharedController());
}

void THLumoFriendSelectViewController::loadView() {
  ViewController::loadView();
  auto root = view();
  root->setBackgroundColor(THPairingLayout::background());
  const double width = root->bounds().size.width;
  searchBackView_ = std::make_shared<platform::View>(Rect{0, 44, width, 44});
  searchBackView_->setBackgroundColor(platform::Color::hex(0xF3D5DD));
  searchField_ = std::make_shared<platform::TextField>(Rect{10, 7, width - 20, 30});
  searchField_->setBorderStyle(platform::TextBorderStyle::RoundedRect);
  searchField_->setBackgroundColor(platform::Color::whiteColor());
  searchField_->setPlaceholder("搜索昵称或Lumo号");
  searchField_->setTag(kSearchFieldTag);
  searchBackView_->addSubview(searchField_);
  root->addSubview(searchBackView_);
  // The table fills the space below the 44-point header and the 44-point search strip, from y 88
  // to the bottom of the view.
  infoTableView_ = std::make_shared<platform::TableView>(Rect{0, 88, width, root->bounds().size.height - 88});
  root->addSubview(infoTableView_);
  // The header shows the fixed title when groupName is absent.
  auto back = THPairingLayout::header(*root, groupName.value_or("好友"), "返回", kBackButtonTag);
  // A weak capture keeps the button's action from holding the screen alive; a tap after the screen
  // is gone does nothing.
  std::weak_ptr<THLumoFriendSelectViewController> weak = self();
  back->addTarget(
      this, [weak](const std::shared_ptr<platform::Control>&) {
        if (auto screen = weak.lock()) screen->clickGoBackBtn();
      },
      platform::ControlEvents::TouchUpInside);
}

// Delegates are set here because loadView has created the views by now; weak references keep the
// views from owning the controller.
void THLumoFriendSelectViewController::viewDidLoad() {
  searchField_->setDelegate(std::weak_ptr<platform::TextFieldDelegate>(self()));
  infoTableView_->setDelegate(std::weak_ptr<platform::TableViewDelegate>(self()));
  infoTableView_->setDataSource(std::weak_ptr<platform::TableViewDataSource>(self()));
  // Without a group the list is empty, and the table shows zero rows.
  friendsList_ = group ? group->friends() : std::vector<std::shared_ptr<THLumoFriend>>{};
  // A stable sort keeps the relationship's order among equal insertIds, e.g. ids 3, 1a, 1b become
  // 1a, 1b, 3.
  std::stable_sort(friendsList_.begin(), friendsList_.end(),
                   [](const auto& a, const auto& b) { return a->insertId() < b->insertId(); });
  infoTableView_->reloadData();
}

void THLumoFriendSelectViewController::viewWillAppear(bool) { THPairingSupport::hideNavigationBar(*this); }

// Releases the views. loadView builds them again, and the methods that use them check for null in
// the meantime.
void THLumoFriendSelectViewController::viewDidUnload() {
  searchBackView_.reset();
  infoTableView_.reset();
  searchField_.reset();
}

// Matching is a plain, case-sensitive byte substring test. A friend whose nickname does not match
// can still match by number, e.g. the keyword "12" matches uin "91234".
std::vector<std::shared_ptr<THLumoFriend>> THLumoFriendSelectViewController::searchFriendWithKeyword(
    const std::string& keyword) const {
  std::vector<std::shared_ptr<THLumoFriend>> out;
  if (!group) return out;
  for (const auto& f : group->friends()) {
    if (keyword.empty()) {
      out.push_back(f);
      continue;
    }
    const auto nick = f->nickName();
    const auto uin = f->uin();
    if ((nick && nick->find(keyword) != std::string::npos) || (uin && uin->find(keyword) != std::string::npos)) {
      out.push_back(f);
    }
  }
  return out;
}

void THLumoFriendSelectViewController::showSearch(const std::string& text) {
  // Trimming makes a keyword of only spaces list every friend. Search results follow the
  // relationship's order and are not re-sorted by insertId.
  friendsList_ = searchFriendWithKeyword(SLStringUtil::trim(text).value_or(""));
  // The table may be gone after viewDidUnload; the list is still updated, so it is ready when the
  // view is rebuilt.
  if (infoTableView_) infoTableView_->reloadData();
}

void THLumoFriendSelectViewController::flushFriendList() {
  // With the field unloaded, the text counts as empty, so the full sorted list is rebuilt.
  const std::string text = searchField_ ? searchField_->text() : std::string();
  // Uses the same trimmed-empty test as showSearch. The empty case rebuilds the list exactly as
  // viewDidLoad does, and any other text goes through the search.
  if (SLStringUtil::trim(text).value_or("").empty()) {
    friendsList_ = group ? group->friends() : std::vector<std::shared_ptr<THLumoFriend>>{};
    std::stable_sort(friendsList_.begin(), friendsList_.end(),
                     [](const auto& a, const auto& b) { return a->insertId() < b->insertId(); });
    if (infoTableView_) infoTableView_->reloadData();
    return;
  }
  showSearch(text);
}

void THLumoFriendSelectViewController::clickGoBackBtn() {
  if (auto navigation = navigationController()) navigation->popViewControllerAnimated(true);
}

bool THLumoFriendSelectViewController::textFieldShouldChangeCharactersInRangeReplacementString(
    platform::TextField& field, platform::TextRange range, const std::string& replacement) {
  // The text as it will be after this edit.
  showSearch(platform::Text::replacing(field.text(), range, replacement));
  // The search runs on the predicted text because field.text() still holds the text from before
  // the edit at this point; returning true lets the field apply the edit.
  return true;
}

int64_t THLumoFriendSelectViewController::tableViewNumberOfRowsInSection(platform::TableView&, int64_t) {
  return static_cast<int64_t>(friendsList_.size());
}

std::shared_ptr<platform::TableViewCell> THLumoFriendSelectViewController::tableViewCellForRowAtIndexPath(
    platform::TableView& table, const platform::IndexPath& path) {
  // A queued cell is reused when one is available; otherwise a new one is made.
  auto cell = std::dynamic_pointer_cast<SNSLumoFriendCell>(
      table.dequeueReusableCellWithIdentifier(SNSLumoFriendCell::kReuseIdentifier));
  if (!cell) cell = std::make_shared<SNSLumoFriendCell>();
  // Guards the index; the cell is laid out whether or not this row is inside the list.
  if (path.row >= 0 && path.row < static_cast<int64_t>(friendsList_.size())) {
    const auto& f = friendsList_[static_cast<size_t>(path.row)];
    cell->uin = f->uin();
    cell->nickName = f->nickName();
  }
  // Runs after uin and nickName are set, so the portrait request uses this row's number.
  cell->layoutCellUI();
  return cell;
}

std::optional<double> THLumoFriendSelectViewController::tableViewHeightForRowAtIndexPath(platform::TableView&,
                                                                                         const platform::IndexPath&) {
  return kRowHeight;
}

void THLumoFriendSelectViewController::tableViewDidSelectRowAtIndexPath(platform::TableView&,
                                                                        const platform::IndexPath& path) {
  // Ignores a row outside the current list, e.g. one tapped while a search shrank the list.
  if (path.row < 0 || path.row >= static_cast<int64_t>(friendsList_.size())) return;
  SNSLumoFriendsGroupViewController::selectFriend(friendsList_[static_cast<size_t>(path.row)]);
}
