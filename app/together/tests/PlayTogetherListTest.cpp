// The play-together list: list replies read into entries, the store filled from the devserver
// (and kept on a refusal), the rows, the taps by type, the badge counts of push 102, and the list
// screen with four entries and with one downloading, kept as reviewed pictures.

#include "SNSLib/Resource/SLResourceManager.h"
#include "app/shell/push/THRemoteNotification.h"
#include "app/together/THAppWebviewController.h"
#include "app/together/THGameMsgReceiveHandler.h"
#include "app/together/THPlayTogetherCell.h"
#include "app/together/THPlayTogetherInfoService.h"
#include "app/together/THPlayTogetherListViewController.h"
#include "app/together/tests/TogetherTestSupport.h"
#include "platform/foundation/Json.h"
#include "platform/ui/Application.h"

namespace {

using platform::Value;
using togethertest::TogetherLoopbackTest;

Value togetherJson(const char* text) {
  return *platform::Json::parse(std::string_view(text));
}

TEST(PlayTogetherListReply, EntriesAreReadByType) {
  const Value reply = togetherJson(R"({"code":0,"list":[
    {"type":3,"id":13,"name":"相册","link":[{"target":1,"href":"twynalbum://open?a=1&ios_url=http%3A%2F%2Fi.example%2Fx&b"},
                                           {"target":2,"href":"ios_url=http://i.example/x"}]},
    {"type":3,"id":14,"link":[{"target":1,"href":"twynalbum://open?a=1"}]},
    {"type":1,"id":11,"update":"新","update_count":2,"link":[{"target":1,"href":"http://a/p?ios_url=x"},
                                                              {"target":1,"href":"http://a/q"}]},
    {"type":2,"id":5000000000,"sc_list_ver":7,"icon":"http://a/i.png","link":[{"target":1,"href":"/game/index.html"}]},
    {"name":12,"sc_list_ver":"3","update":5,"link":"none"}]})");
  const auto entries = THPlayTogetherInfoService::entriesWithSourceData(reply);
  ASSERT_EQ(entries.size(), 5u);
  struct Expected {
    int64_t index;
    std::optional<int64_t> type;
    std::string id;
    std::optional<std::string> name, launch, param, version, icon;
    std::string update;
    std::optional<int64_t> unread;
  } expected[] = {
      // The install page out of an external app's link, decoded.
      {1, 3, "13", "相册", "http://i.example/x", "ios_url=http://i.example/x", std::nullopt, std::nullopt, "",
       std::nullopt},
      // Without "ios_url" the whole link.
      {2, 3, "14", std::nullopt, "twynalbum://open?a=1", std::nullopt, std::nullopt, std::nullopt, "", std::nullopt},
      // Other types keep the link as it is; a later link of the same target wins.
      {3, 1, "11", std::nullopt, "http://a/q", std::nullopt, std::nullopt, std::nullopt, "新", 2},
      // Ids stay 64-bit.
      {4, 2, "5000000000", std::nullopt, "/game/index.html", std::nullopt, "7", "http://a/i.png", "", std::nullopt},
      // Fields of the wrong kind count as missing.
      {5, std::nullopt, "0", std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, "", std::nullopt},
  };
  for (size_t i = 0; i < entries.size(); ++i) {
    const auto& e = entries[i];
    const auto& x = expected[i];
    EXPECT_EQ(e.index, x.index) << i;
    EXPECT_EQ(e.type, x.type) << i;
    EXPECT_EQ(e.playID, x.id) << i;
    EXPECT_EQ(e.name, x.name) << i;
    EXPECT_EQ(e.launchUrl, x.launch) << i;
    EXPECT_EQ(e.param, x.param) << i;
    EXPECT_EQ(e.localUpdateTs, x.version) << i;
    EXPECT_EQ(e.iconUrl, x.icon) << i;
    EXPECT_EQ(e.updateInfo, x.update) << i;
    EXPECT_EQ(e.unreadNum, x.unread) << i;
  }
  // Package URLs, each only when it is there as text.
  const Value urls = THPlayTogetherInfoService::packageUrlsWithSourceData(
      togetherJson(R"({"updatepkg":"http://a/p.zip","updatebak":1})"));
  EXPECT_EQ(urls[THPlayTogetherInfoService::kZipUrlKey].string(), "http://a/p.zip");
  EXPECT_FALSE(urls.contains(THPlayTogetherInfoService::kBakZipUrlKey));
}

class PlayTogetherListTest : public TogetherLoopbackTest {
 protected:
  std::shared_ptr<THBaseServiceResponse> fetchList() {
    std::shared_ptr<THBaseServiceResponse> got;
    THPlayTogetherInfoService::sharedService()->getPlayTogetherListInfoWithBlock(
        [&](const std::shared_ptr<THBaseServiceResponse>& r) { got = r; });
    EXPECT_TRUE(waitFor([&] { return got != nullptr; }));
    return got;
  }
  std::shared_ptr<THPlayTogetherListViewController> openList() {
    navigator->navigateWithIdentifier("together", Value());
    tester->pump(0.1);
    auto list = std::dynamic_pointer_cast<THPlayTogetherListViewController>(nav->topViewController());
    EXPECT_NE(list, nullptr);
    EXPECT_TRUE(list &&
                waitFor([&] { return backend->requestCount("twyn_game_list") > 0 && list->entries().size() == 4; }));
    return list;
  }
  std::shared_ptr<THPlayTogetherCell> cellAt(THPlayTogetherListViewController& list, int64_t row) {
    return std::dynamic_pointer_cast<THPlayTogetherCell>(
        list.tableView()->cellForRowAtIndexPath(platform::IndexPath::forRow(row, 0)));
  }
  void tap(THPlayTogetherListViewController& list, int64_t row) {
    list.tableViewDidSelectRowAtIndexPath(*list.tableView(), platform::IndexPath::forRow(row, 0));
    tester->pump(0.1);
  }
  bool iconsShown(THPlayTogetherListViewController& list) {
    for (int64_t row = 0; row < 4; ++row) {
      auto cell = cellAt(list, row);
      if (!cell || !cell->iconView()->image()) return false;
    }
    return true;
  }
};

TEST_F(PlayTogetherListTest, TheListFillsTheStoreAndARefusalKeepsIt) {
  withTogether([](CgiPlayTogether& t) { t.unread[{cgitest::kUin, 11}] = 2; });
  auto got = fetchList();
  ASSERT_EQ(got->code(), 0);
  auto entries = std::static_pointer_cast<THPlayTogetherDataBase::Entries>(got->userInfo());
  ASSERT_TRUE(entries);
  ASSERT_EQ(entries->size(), 4u);
  auto stored = THPlayTogetherDataBase::sharedDataBase()->allPlayTogetherData();
  ASSERT_EQ(stored.size(), 4u);
  EXPECT_EQ(stored[1]->playID(), "11");
  EXPECT_EQ(stored[1]->unreadNum(), 2);
  EXPECT_EQ(stored[1]->launchUrl(), base + "web/lovegame.html");
  EXPECT_EQ(stored[2]->localUpdateTs(), "1");
  EXPECT_EQ(stored[3]->launchUrl(), "twynalbum://open?from=together");
  EXPECT_EQ(stored[3]->param(), "from=together&ios_url=http://apps.twynhome.com/album");
  // A refusal answers its code and leaves the store as it was.
  withTogether([](CgiPlayTogether& t) { t.refusalsNext = 1; });
  got = fetchList();
  EXPECT_EQ(got->code(), 1005);
  EXPECT_FALSE(got->userInfo());
  EXPECT_EQ(THPlayTogetherDataBase::sharedDataBase()->allPlayTogetherData().size(), 4u);
  // Clearing an app's unread count on the server.
  std::optional<int32_t> cleared;
  THPlayTogetherInfoService().updateUnreadMsgInfoWithBlockWithUpdateType(
      false, std::string("11"), [&](const std::shared_ptr<THBaseServiceResponse>& r) { cleared = r->code(); });
  ASSERT_TRUE(waitFor([&] { return cleared.has_value(); }));
  EXPECT_EQ(*cleared, 0);
  EXPECT_EQ(withTogether([](CgiPlayTogether& t) { return t.unread[{cgitest::kUin, 11}]; }), 0);
}

// A list held at the devserver while the couple changes (another partner, its house key and its
// store with an entry of its own), then released: the new couple's entries stay as they were, the
// old couple's (with their unread counts) are not stored, and the screen shows no tip and no rows.
TEST_F(PlayTogetherListTest, AListAnsweredAfterTheCoupleChangedStoresNothingAndShowsNothing) {
  withTogether([](CgiPlayTogether& t) { t.unread[{cgitest::kUin, 11}] = 2; });
  server->heldReplies().hold(THPlayTogetherInfoService::kCommand, 1);
  navigator->navigateWithIdentifier("together", Value());
  tester->pump(0.1);
  auto list = std::dynamic_pointer_cast<THPlayTogetherListViewController>(nav->topViewController());
  ASSERT_NE(list, nullptr);
  ASSERT_TRUE(waitFor([&] { return server->heldReplies().held().size() == 1; }));
  auto other = std::make_shared<THHomeInfo>();
  other->userInfo = home->userInfo;
  other->pairInfo = std::make_shared<THUserInfo>();
  other->pairInfo->setUin(std::string("10009"));
  other->houseKey = "10001_10009";
  THDataCenter::defaultDataCenter()->saveDataModel(other, THDataCenter::kHomeDataModelKey);
  ASSERT_TRUE(SNSCoreData::sharedCoreData()->setSQLiteFileName("Twynhome_10001_10009.sqlite"));
  auto base = THPlayTogetherDataBase::sharedDataBase();
  base->removeAllPlayTogetherData();
  auto own = base->newPlayTogetherData();
  own->setPlayID("now");
  base->save();
  server->heldReplies().releaseAll();
  // Answered: the screen's request is no longer in flight; a list asked now comes after it.
  std::shared_ptr<THBaseServiceResponse> after;
  server->heldReplies().stopHolding();
  THPlayTogetherInfoService().getPlayTogetherResourceUrlWithAppID(std::string("11"), std::nullopt,
                                                                  [&](const auto& r) { after = r; });
  ASSERT_TRUE(waitFor([&] { return after != nullptr; }));
  tester->pump(0.1);
  auto stored = THPlayTogetherDataBase::sharedDataBase()->allPlayTogetherData();
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0]->playID(), "now");
  EXPECT_TRUE(list->entries().empty());
  EXPECT_EQ(tester->findByText(THPlayTogetherListViewController::kLoadFailedTip), nullptr);
}

TEST_F(PlayTogetherListTest, RowsFollowTheEntries) {
  for (const auto& [count, rows] : std::vector<std::pair<int, int64_t>>{{0, 0}, {1, 2}, {4, 5}, {5, 5}, {6, 6}}) {
    auto base = THPlayTogetherDataBase::sharedDataBase();
    base->removeAllPlayTogetherData();
    for (int i = 0; i < count; ++i) {
      auto entry = base->newPlayTogetherData();
      entry->setIndex(int64_t{i + 1});
      entry->setType(int64_t{1});
      entry->setPlayID(std::to_string(100 + i));
    }
    auto list = std::make_shared<THPlayTogetherListViewController>();
    list->view();
    EXPECT_EQ(list->tableViewNumberOfRowsInSection(*list->tableView(), 0), rows) << count;
    if (count > 0 && count < 5) {
      auto last = list->tableViewCellForRowAtIndexPath(*list->tableView(), platform::IndexPath::forRow(count, 0));
      EXPECT_EQ(last->tag(), THPlayTogetherListViewController::kAddMoreTag);
    }
  }
}

TEST_F(PlayTogetherListTest, TapsOpenEachTypeAndTheListIsShown) {
  withTogether([](CgiPlayTogether& t) { t.unread[{cgitest::kUin, 11}] = 1; });
  home->unreadGameMsgNum = 4;
  auto app = platform::Application::sharedApplication();
  std::vector<std::string> opened;
  bool canOpen = false;
  app->setOpenURLHandler([&](const std::string& url) {
    opened.push_back(url);
    return true;
  });
  app->setCanOpenURLHandler([&](const std::string&) { return canOpen; });
  auto list = openList();
  ASSERT_TRUE(list);
  // Appearing clears the home badge; the web app's row shows its own.
  EXPECT_EQ(home->unreadGameMsgNum, 0);
  ASSERT_TRUE(waitFor([&] { return iconsShown(*list); }));
  EXPECT_FALSE(cellAt(*list, 1)->badgeView()->isHidden());
  EXPECT_TRUE(cellAt(*list, 0)->badgeView()->isHidden());
  // The offline app is not installed: its download button shows.
  EXPECT_FALSE(cellAt(*list, 2)->downloadButton()->isHidden());
  EXPECT_EQ(list->tableView()->cellForRowAtIndexPath(platform::IndexPath::forRow(4, 0))->tag(),
            THPlayTogetherListViewController::kAddMoreTag);
  expectPicture("together-list.png");

  // The web app opens in the host with its entry; its count clears here and on the server.
  tap(*list, 1);
  EXPECT_EQ(navigator->currentViewControllerIdentifier(), "togetherWeb");
  auto web = std::dynamic_pointer_cast<THAppWebviewController>(nav->topViewController());
  ASSERT_TRUE(web && web->config());
  EXPECT_EQ(web->config()->playID(), "11");
  EXPECT_EQ(web->config()->unreadNum(), 0);
  ASSERT_TRUE(waitFor([&] { return backend->requestCount("twyn_app_game_info") == 1; }));
  EXPECT_EQ(withTogether([](CgiPlayTogether& t) { return t.unread[{cgitest::kUin, 11}]; }), 0);
  nav->popViewControllerAnimated(false);
  tester->pump(0.1);

  // An external app: opened only through an allowed scheme, else its install page.
  tap(*list, 3);
  canOpen = true;
  tap(*list, 3);
  THPlayTogetherSettings::setAllowedAppSchemes({"twynalbum"});
  tap(*list, 3);
  EXPECT_EQ(opened, (std::vector<std::string>{"http://apps.twynhome.com/album", "http://apps.twynhome.com/album",
                                              "twynalbum://open?from=together"}));
  // A refused list: the tip, and the entries stay.
  withTogether([](CgiPlayTogether& t) { t.refusalsNext = 1; });
  list->getPlayList();
  ASSERT_TRUE(waitFor([&] { return tester->findByText(THPlayTogetherListViewController::kLoadFailedTip) != nullptr; }));
  EXPECT_EQ(list->entries().size(), 4u);
  EXPECT_EQ(THPlayTogetherDataBase::sharedDataBase()->allPlayTogetherData().size(), 4u);
}

TEST_F(PlayTogetherListTest, ASecondTapOnADownloadingEntryStartsNothing) {
  // The package trickles in, so the download is still running at the second tap.
  // The picture is taken after its first quarter (16 KiB of 66195 bytes).
  resources.setDelivery("/together/offline_v1.zip", {HttpResourceServer::Delivery::Framing::ContentLength, 16 * 1024,
                                                     std::chrono::milliseconds(700)});
  togethertest::DownloadRecorder recorder;
  auto list = openList();
  ASSERT_TRUE(list);
  ASSERT_TRUE(waitFor([&] { return iconsShown(*list); }));
  tap(*list, 2);
  ASSERT_TRUE(waitFor([&] { return !recorder.progress.empty() && recorder.progress.back() > 0; }));
  tap(*list, 2);
  auto cell = cellAt(*list, 2);
  EXPECT_TRUE(cell->downloadButton()->isHidden());
  EXPECT_FALSE(cell->progressBar()->isHidden());
  expectPicture("together-downloading.png");
  ASSERT_TRUE(waitFor([&] { return !recorder.events.empty(); }));
  EXPECT_EQ(recorder.events, std::vector<std::string>{"ok:12"});
  EXPECT_EQ(backend->requestCount("twyn_game_update"), 1u);
  tester->pump(0.2);
  EXPECT_TRUE(cell->progressBar()->isHidden());
  EXPECT_EQ(cell->accessoryType(), platform::TableViewCellAccessoryType::DisclosureIndicator);
  // Installed and current: a tap opens it.
  tap(*list, 2);
  EXPECT_EQ(navigator->currentViewControllerIdentifier(), "togetherWeb");
}

TEST_F(PlayTogetherListTest, OffWifiTheDownloadIsAskedFirst) {
  platform::Reachability::setNetworkStatus(platform::Reachability::Status::ReachableViaWWAN);
  auto list = openList();
  ASSERT_TRUE(list);
  tap(*list, 2);
  ASSERT_TRUE(tester->tapAlertButton("取消"));
  tester->pump(0.5);
  EXPECT_EQ(backend->requestCount("twyn_game_update"), 0u);
  EXPECT_FALSE(cellAt(*list, 2)->downloadButton()->isHidden());
  tap(*list, 2);
  ASSERT_TRUE(tester->tapAlertButton("确定"));
  ASSERT_TRUE(waitFor([&] { return backend->requestCount("twyn_game_update") == 1; }));
}

TEST_F(PlayTogetherListTest, Push102CountsUnlessAWebAppIsOpen) {
  THGameMsgReceiveHandler handler;
  auto push = std::make_shared<THRemoteNotification>();
  Value payload = Value::emptyDictionary();
  payload.set("type", 102);
  payload.set("aps", Value::emptyDictionary());
  push->setSourceData(payload);
  int told = 0;
  auto token = platform::NotificationCenter::defaultCenter().addObserverForName(
      THGameMsgReceiveHandler::kNumChangedNotification, Value(), [&](const platform::Notification&) { ++told; });
  ASSERT_TRUE(handler.canHandleNotification(*push));
  handler.handleNotification(push, false);
  handler.handleNotification(push, true);
  EXPECT_EQ(home->unreadGameMsgNum, 2);
  EXPECT_EQ(told, 2);
  auto entry = THPlayTogetherDataBase::sharedDataBase()->newPlayTogetherData();
  entry->setType(int64_t{1});
  entry->setPlayID(std::string("11"));
  navigator->navigateWithIdentifier("togetherWeb", Value(std::static_pointer_cast<platform::ValueObject>(entry)));
  tester->pump(0.1);
  handler.handleNotification(push, false);
  EXPECT_EQ(home->unreadGameMsgNum, 2);
  EXPECT_EQ(told, 2);
  Value other = Value::emptyDictionary();
  other.set("type", 10);
  other.set("aps", Value::emptyDictionary());
  push->setSourceData(other);
  EXPECT_FALSE(handler.canHandleNotification(*push));
}

}  // namespace
