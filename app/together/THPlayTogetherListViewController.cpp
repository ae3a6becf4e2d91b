/*
 * Shows the stored play-together entries in a table and refreshes them from the server on each
 * appearance, and on each unread-count notification while the screen is on top. getPlayList asks
 * the list service, which replaces the database entries, then copies the stored entries it returns
 * into entries_ for the data source. A tap goes through openEntry. openEntry picks a route by
 * entry type, clears unread counts in the cell and on the server through a second service
 * instance, and records an analytics event. Rows past the entries show one shared add-more cell.
 */
#include "app/together/THPlayTogetherListViewController.h"

#include <filesystem>

#include "SNSLib/UI/SLTipView.h"
#include "analytics/EVR.h"
#include "app/shell/home/THDataCenter.h"
#include "app/shell/home/THHomeInfo.h"
#include "app/shell/navigator/THViewControllerNavigator.h"
#include "app/shell/pairing/THPairingLayout.h"
#include "app/shell/pairing/THPairingSupport.h"
#include "app/together/THGameMsgReceiveHandler.h"
#include "app/together/THOfflineAppDownloadCenter.h"
#include "app/together/THPlayTogetherCell.h"
#include "app/together/THPlayTogetherInfoService.h"
#include "app/together/THPlayTogetherSettings.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"

namespace {

using platform::Value;

// The value of "ios_url" in an "&"-separated "key=value" text (the first piece of each key).
std::optional<std::string> listInstallPage(const std::string& param) {
  // Each later piece overwrites an earlier one with the same key, so "ios_url=a&ios_url=b" yields
  // "b". An empty value counts as absent.
  std::map<std::string, std::string> pieces;
  size_t start = 0;
  while (start <= param.size()) {
    size_t end = param.find('&', start);
    if (end == std::string::npos) end = param.size();
    const std::string piece = param.substr(start, end - start);
    const size_t eq = piece.find('=');
    if (eq != std::string::npos) {
      std::string value = piece.substr(eq + 1);
      // Text from a second "=" on is dropped, so "ios_url=a=b" keeps "a".
      if (const size_t more = value.find('='); more != std::string::npos) value.resize(more);
      pieces[piece.substr(0, eq)] = value;
    }
    start = end + 1;
  }
  auto it = pieces.find("ios_url");
  if (it == pieces.end() || it->second.empty()) return std::nullopt;
  return it->second;
}

}  // namespace

// Two separate instances, not the shared one, so the list request and the unread updates each go
// out on their own instance.
THPlayTogetherListViewController::THPlayTogetherListViewController()
    : listService_(std::make_shared<THPlayTogetherInfoService>()),
      unreadService_(std::make_shared<THPlayTogetherInfoService>()) {}

THPlayTogetherListViewController::~THPlayTogetherListViewController() = default;

void THPlayTogetherListViewController::loadView() {
  ViewController::loadView();
  auto root = view();
  root->setBackgroundColor(THPairingLayout::background());
  const auto bounds = root->bounds();
  // Captured weakly so the button target does not keep the screen alive.
  std::weak_ptr<THPlayTogetherListViewController> weak =
      std::static_pointer_cast<THPlayTogetherListViewController>(shared_from_this());
  auto back = THPairingLayout::header(*root, "一起玩", "返回", kReturnTag);
  back->addTarget(
      this,
      [weak](const std::shared_ptr<platform::Control>&) {
        auto screen = weak.lock();
        if (screen && screen->navigationController()) screen->navigationController()->popViewControllerAnimated(true);
      },
      platform::ControlEvents::TouchUpInside);
  // The table starts 44 points down, below the header that THPairingLayout::header draws, and
  // fills the rest of the root view.
  tableView_ = std::make_shared<platform::TableView>(platform::Rect{0, 44, bounds.size.width, bounds.size.height - 44});
  tableView_->setTag(kTableTag);
  tableView_->setRowHeight(kRowHeight);
  tableView_->setBackgroundColor(platform::Color::whiteColor());
  root->addSubview(tableView_);
  // This cell is made once and returned for every row beyond the entries; it is never dequeued.
  addMoreCell_ = std::make_shared<platform::TableViewCell>();
  addMoreCell_->setTag(kAddMoreTag);
  addMoreCell_->setSelectionStyle(platform::TableViewCellSelectionStyle::None);
  auto more = THPairingLayout::label(kAddMoreText, {0, 0, bounds.size.width, kRowHeight}, 14);
  more->setTextAlignment(platform::TextAlignment::Center);
  more->setTextColor(platform::Color::hex(0x9A8F89));
  addMoreCell_->contentView()->addSubview(more);
}

void THPlayTogetherListViewController::viewDidLoad() {
  auto self = std::static_pointer_cast<THPlayTogetherListViewController>(shared_from_this());
  tableView_->setDataSource(self);
  tableView_->setDelegate(self);
  // Stored entries show at once, before the server answers; an empty store leaves the table
  // unreloaded until getPlayList replies.
  entries_ = THPlayTogetherDataBase::sharedDataBase()->allPlayTogetherData();
  if (!entries_.empty()) tableView_->reloadData();
  // The token check keeps a repeated viewDidLoad from registering a second observer.
  if (!numChangedObserver_) {
    std::weak_ptr<THPlayTogetherListViewController> weak = self;
    numChangedObserver_ = platform::NotificationCenter::defaultCenter().addObserverForName(
        THGameMsgReceiveHandler::kNumChangedNotification, Value(), [weak](const platform::Notification&) {
          auto screen = weak.lock();
          auto navigator = THViewControllerNavigator::sharedNavigator();
          // The notification refreshes the list only while this screen is the navigator's current
          // one; otherwise viewWillAppear refreshes it on return.
          if (!screen || !navigator || navigator->currentViewController() != screen) return;
          screen->clearUnread();
          screen->getPlayList();
        });
  }
}

void THPlayTogetherListViewController::viewWillAppear(bool) {
  // The screen draws its own header.
  THPairingSupport::hideNavigationBar(*this);
  // Zeroes the home unread count, then asks for a fresh list.
  clearUnread();
  getPlayList();
}

void THPlayTogetherListViewController::viewDidUnload() {
  // Dropped here and rebuilt by the next loadView; the observer and entries_ are kept.
  tableView_.reset();
  addMoreCell_.reset();
}

void THPlayTogetherListViewController::clearUnread() {
  if (auto home = THDataCenter::defaultDataCenter()->homeInfo()) home->unreadGameMsgNum = 0;
}

void THPlayTogetherListViewController::getPlayList() {
  std::weak_ptr<THPlayTogetherListViewController> weak =
      std::static_pointer_cast<THPlayTogetherListViewController>(shared_from_this());
  // Weak references let the reply arrive after the screen or table is gone without touching
  // either.
  std::weak_ptr<platform::TableView> table = tableView_;
  listService_->getPlayTogetherListInfoWithBlock([weak, table](const std::shared_ptr<THBaseServiceResponse>& response) {
    auto screen = weak.lock();
    if (!screen) return;
    if (!response->success()) {
      // A withdrawn or cancelled request ends silently. Any other failure shows kLoadFailedTip on
      // the key window and keeps the current entries.
      if (response->cancelled()) return;
      auto app = platform::Application::sharedApplication();
      if (auto window = app ? app->keyWindow() : nullptr)
        SLTipView::create(std::string(kLoadFailedTip), false, window, true)->show();
      return;
    }
    // A null userInfo leaves entries_ as they were, but the table is still reloaded.
    if (auto entries = std::static_pointer_cast<THPlayTogetherDataBase::Entries>(response->userInfo()))
      screen->entries_ = *entries;
    if (auto t = table.lock()) t->reloadData();
  });
}

int64_t THPlayTogetherListViewController::tableViewNumberOfRowsInSection(platform::TableView&, int64_t) {
  // No entries means no rows at all, not even the add-more row.
  if (entries_.empty()) return 0;
  const auto n = static_cast<int64_t>(entries_.size());
  // The add-more row appears only below kFullList (5): 3 entries give 4 rows, while 5 or more give
  // exactly their count.
  return entries_.size() < kFullList ? n + 1 : n;
}

std::shared_ptr<platform::TableViewCell> THPlayTogetherListViewController::tableViewCellForRowAtIndexPath(
    platform::TableView& table, const platform::IndexPath& path) {
  // Any row outside entries_, including the add-more row, gets addMoreCell_.
  if (path.row < 0 || path.row >= static_cast<int64_t>(entries_.size())) return addMoreCell_;
  auto cell = std::dynamic_pointer_cast<THPlayTogetherCell>(
      table.dequeueReusableCellWithIdentifier(THPlayTogetherCell::kReuseIdentifier));
  if (!cell) cell = THPlayTogetherCell::create();
  cell->setFrame({0, 0, table.bounds().size.width, kRowHeight});
  cell->setPlayInfo(entries_[static_cast<size_t>(path.row)]);
  cell->flushUI();
  return cell;
}

std::optional<double> THPlayTogetherListViewController::tableViewHeightForRowAtIndexPath(platform::TableView&,
                                                                                         const platform::IndexPath&) {
  return kRowHeight;
}

void THPlayTogetherListViewController::tableViewDidSelectRowAtIndexPath(platform::TableView& table,
                                                                        const platform::IndexPath& path) {
  table.deselectRowAtIndexPath(path, true);
  // A tap on the add-more row ends here, after the deselect.
  if (path.row < 0 || path.row >= static_cast<int64_t>(entries_.size())) return;
  auto entry = entries_[static_cast<size_t>(path.row)];
  // An entry without a play ID is not opened and records no event.
  if (!entry->playID()) return;
  openEntry(entry, path);
}

void THPlayTogetherListViewController::openEntry(const std::shared_ptr<THPlayTogetherInfoData>& entry,
                                                 const platform::IndexPath& path) {
  const std::string playID = *entry->playID();
  auto navigator = THViewControllerNavigator::sharedNavigator();
  // The visible cell, if any, is used to clear its unread badge or start a download; for a row off
  // screen it is null.
  auto cell = std::dynamic_pointer_cast<THPlayTogetherCell>(tableView_->cellForRowAtIndexPath(path));
  // Captures by reference, so it is called only within openEntry. It marks the entry read in the
  // cell, or on the entry itself when no cell is visible. It then sends "clearunread" to the
  // server and ignores the answer.
  auto openWeb = [&] {
    if (navigator)
      navigator->navigateWithIdentifier("togetherWeb", Value(std::static_pointer_cast<platform::ValueObject>(entry)),
                                        true);
    if (cell)
      cell->setNewMegReaded();
    else
      entry->setUnreadNum(int64_t{0});
    unreadService_->updateUnreadMsgInfoWithBlockWithUpdateType(false, playID, [](const auto&) {});
  };
  bool isEntry = true;
  // An entry without a type takes -1 and falls to default: nothing opens, but a "play.entry" event
  // is still recorded.
  switch (entry->type().value_or(-1)) {
    case THPlayTogetherInfoData::kNative:
      // Only the native entry with play ID "2" opens a screen; other native IDs do nothing.
      if (playID == "2" && navigator) navigator->navigateWithIdentifier("moatkeep", Value(), true);
      break;
    case THPlayTogetherInfoData::kOnlineWeb:
      openWeb();
      break;
    case THPlayTogetherInfoData::kOfflineWeb: {
      bool ready = false;
      if (const auto launchUrl = entry->launchUrl()) {
        const auto file = THOfflineAppDownloadCenter::startFilePath(playID, *launchUrl);
        std::error_code ec;
        // The offline app opens only when its start file exists as a regular file and the
        // downloaded version equals the list's localUpdateTs; otherwise the cell starts a
        // download.
        ready = file && std::filesystem::is_regular_file(*file, ec) &&
                THOfflineAppDownloadCenter::getAppResourseTsWithAppID(playID) == entry->localUpdateTs();
      }
      if (ready) {
        openWeb();
      } else {
        isEntry = false;
        if (cell) cell->clickDownloadOfflineAPPHandler();
      }
      break;
    }
    case THPlayTogetherInfoData::kExternal: {
      auto app = platform::Application::sharedApplication();
      const std::string launchUrl = entry->launchUrl().value_or("");
      // The URL must pass both the settings check (http, https or an allowed scheme) and the
      // platform's canOpenURL.
      if (app && THPlayTogetherSettings::isOpenableAppURL(launchUrl) && app->canOpenURL(launchUrl)) {
        app->openURL(launchUrl);
        if (cell) cell->setNewMegReaded();
        unreadService_->updateUnreadMsgInfoWithBlockWithUpdateType(false, playID, [](const auto&) {});
      } else {
        isEntry = false;
        // Otherwise the install page is the "ios_url" value in the entry's param, and it is opened
        // only if it also passes isOpenableAppURL.
        const auto page = listInstallPage(entry->param().value_or(""));
        if (app && page && THPlayTogetherSettings::isOpenableAppURL(*page)) app->openURL(*page);
      }
      break;
    }
    default:
      break;
  }
  Value props = Value::emptyDictionary();
  props.set("gameID", playID);
  // isEntry is false only when a download started or an install page was attempted. Every other
  // path, including one where nothing opened, logs "play.entry".
  EVR::trackCustomKeyValueEvent(std::string(isEntry ? "play.entry" : "play.download"), props);
}
