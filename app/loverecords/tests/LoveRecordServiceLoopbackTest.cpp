// The record service against the devserver: the write's parameters, a record's round trip
// through write, both timeline fetches, fetch by id and delete, the partner's push 30 and the
// updater's batches one after another.

#include <gtest/gtest.h>

#include "app/loverecords/push/THLoveRecordNotificationHandler.h"
#include "app/loverecords/push/THLoveRecordsUpdater.h"
#include "app/loverecords/tests/LoveRecordsLoopback.h"
#include "app/shell/navigator/THViewControllerNavigator.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/NavigationController.h"

namespace {

using lovetest::db;
using platform::Value;

// Everything comes from the loopback fixture; the test class adds nothing of its own.
class LoveRecordServiceLoopbackTest : public LoveRecordsLoopback {};

// Builds a type-30 push as the app receives it. The counters sit in aps.data, parsed from the
// given JSON, beside a placeholder alert.
std::shared_ptr<THRemoteNotification> loveRecordServicePush(const char* data) {
  Value payload = Value::emptyDictionary();
  Value aps = Value::emptyDictionary();
  aps.set("alert", "x");
  aps.set("data", lovetest::json(data));
  payload.set("aps", aps);
  payload.set("type", 30);
  auto push = std::make_shared<THRemoteNotification>();
  push->setSourceData(payload);
  return push;
}

// Reports the timeline controller's class name. When this screen is the navigator's root, the
// handler is expected to leave the counters alone.
class LoveRecordServiceTimelineScreen : public platform::ViewController {
 public:
  std::string className() const override { return "THLoveRecordsController"; }
};

TEST_F(LoveRecordServiceLoopbackTest, WriteParameters) {
  std::vector<std::map<std::string, std::string>> seen;
  // Every write request's parameters are collected, and each reply is a success with id "1".
  // Because seen keeps growing across the cases, each case checks seen.back().
  backend->setHandler(THLoveRecordService::kWriteCgi, [&](const CgiRequest& request, CgiCoupleWorld&) {
    seen.push_back(request.params);
    Value fields = Value::emptyDictionary();
    fields.set("id", "1");
    return CgiReply::ok(fields);
  });
  struct Case {
    std::optional<int32_t> priv, type;
    std::optional<std::string> text, localId;
    bool pictures;
    std::string wantPriv, wantType;
  } cases[] = {
      {0, 0, "a", "L", false, "3", "501"},
      {1, 1, "b", std::nullopt, true, "1", "600"},
      {std::nullopt, 600, std::nullopt, "L2", false, "3", "600"},
      {1, 0, "你好[微笑]😄", std::nullopt, false, "1", "501"},
  };
  for (const auto& c : cases) {
    auto r = db().newLoveRecord();
    r->setPriv(c.priv);
    r->setType(c.type);
    r->setContentInfo(c.text);
    r->setLocalId(c.localId);
    std::optional<Value> pictures;
    if (c.pictures) pictures = lovetest::json(R"([{"type":"image","url":"http://p/1"}])");
    // A picture list is passed only when the case asks for one; it must reach the server as the
    // richval parameter.
    ASSERT_EQ(call([&](auto& s, auto b) { s.addLoveRecordWithBlock(r, pictures, b); })->code(), 0);
    ASSERT_FALSE(seen.empty());
    const auto& p = seen.back();
    EXPECT_EQ(p.at("priv"), c.wantPriv);
    EXPECT_EQ(p.at("type"), c.wantType);
    EXPECT_EQ(p.at("plat"), "1");
    // "10001" is the account the fixture logs in, sent along with every write.
    EXPECT_EQ(p.at("uin"), "10001");
    // Optional fields are left out of the request entirely when unset, rather than sent empty.
    EXPECT_EQ(p.count("content"), c.text ? 1u : 0u);
    EXPECT_EQ(p.count("localid"), c.localId ? 1u : 0u);
    EXPECT_EQ(p.count("richval"), c.pictures ? 1u : 0u);
    // Emoji go out as codes: display tags and Unicode emoji alike.
    if (c.text == "你好[微笑]😄") {
      EXPECT_EQ(p.at("content"), "你好[em]e100[/em][em]e8001[/em]");
    }
    if (c.pictures) {
      EXPECT_EQ(lovetest::json(p.at("richval")).at(0)["url"].string(), "http://p/1");
    }
  }
}

TEST_F(LoveRecordServiceLoopbackTest, ARecordTravelsThroughWriteFetchesAndDelete) {
  // Free text stays one parameter value: "&uin=" inside it changes nothing.
  auto mine = db().newLoveRecord();
  mine->setContentInfo("我们&uin=10003&priv=1");
  mine->setLocalId("L-1");
  auto written = call([&](auto& s, auto b) { s.addLoveRecordWithBlock(mine, std::nullopt, b); });
  ASSERT_EQ(written->code(), 0);
  auto log = serverRecords();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].text, "我们&uin=10003&priv=1");
  EXPECT_EQ(log[0].author, 10001u);
  // The priv was never set, so the server stores 3, as in the first WriteParameters case.
  EXPECT_EQ(log[0].priv, 3);
  // The reply gives the server's numeric id as a string and its time as a number.
  EXPECT_EQ(written->sourceData()["id"].string(), std::to_string(log[0].id));
  EXPECT_EQ(written->sourceData()["time"].int64Value(), log[0].time);
  // The partner hears of it by push 30 with its unread count.
  auto pushes = backend->sentPushes();
  ASSERT_FALSE(pushes.empty());
  // 10002 is the partner of the logged-in 10001.
  EXPECT_EQ(pushes.back().to, 10002u);
  EXPECT_EQ(pushes.back().type, 30);
  EXPECT_EQ(pushes.back().data["unread"]["share"].int64Value(), 1);

  ASSERT_EQ(partnerWrites("第二篇", "P-2").json["code"].int64Value(), 0);
  // cmd 2: both records before now, newest first; the merge matches ours by its local id.
  const double now = platform::Clock::wallTime() + 10;
  auto page =
      call([&](auto& s, auto b) { s.getRecordsWithRecordsAmountBaseIdsWithBlock(std::nullopt, now, 20, 1, b); });
  ASSERT_EQ(page->code(), 0);
  ASSERT_EQ(page->recordCount, 2);
  EXPECT_EQ(page->sourceData()["total"].int64Value(), 2);
  EXPECT_EQ(THLoveRecordService::updateLoveRecordInCoreData(page->sourceData()["data"], Value(), Value(), false), 1);
  EXPECT_EQ(mine->recordID(), std::to_string(log[0].id));
  // The merge updates our record in place and adds the partner's, so two records are stored, not
  // three.
  EXPECT_EQ(db().allLoveRecords().size(), 2u);

  // The boundary second: ids we hold at that second are left out.
  const int64_t second = log[0].time;
  // Lists, joined by "|", the server ids held locally at exactly that second; unsent records are
  // not included.
  const std::string rm = db().loveRecordStringWithTs(second);
  EXPECT_FALSE(rm.empty());
  auto boundary = call([&](auto& s, auto b) { s.getRecordsWithRecordsAmountBaseIdsWithBlock(rm, second, 20, 1, b); });
  // After the merge, every record at that second is one we already hold, so nothing comes back.
  EXPECT_EQ(boundary->recordCount, 0);

  // By id, then delete: the window reports the removal under "sync".
  auto partnerId = std::to_string(serverRecords().back().id);
  // Several ids go in one request, joined by "|".
  auto byId = call([&](auto& s, auto b) { s.getRecordsWithIDs(partnerId + "|" + std::to_string(log[0].id), b); });
  ASSERT_EQ(byId->code(), 0);
  EXPECT_EQ(byId->sourceData()["data"].size(), 2u);
  // A fetch by id is expected to carry no record count, unlike the timeline fetch.
  EXPECT_FALSE(byId->recordCount.has_value());
  auto partnerRecord = db().loveRecordWithIdentifier(partnerId);
  ASSERT_NE(partnerRecord, nullptr);
  ASSERT_EQ(call([&](auto& s, auto b) { s.deleteLoveRecordWithBlock(partnerRecord, b); })->code(), 0);
  EXPECT_EQ(serverRecords().size(), 1u);
  auto window = call([&](auto& s, auto b) {
    // The window runs from one second before our record to the same future cutoff; deletions made
    // within it arrive as "sync" entries.
    s.getLastestRecordsWithRecordsAmountBaseIdsWithBlock(std::nullopt, second - 1, now, 30, 1, b);
  });
  ASSERT_EQ(window->code(), 0);
  ASSERT_EQ(window->sourceData()["sync"].size(), 1u);
  EXPECT_EQ(window->sourceData()["sync"].at(0)["id"].string(), partnerId);
  // With the last argument true, the "sync" entries are applied, and the partner's record is
  // dropped from the store.
  THLoveRecordService::updateLoveRecordInCoreData(window->sourceData()["data"], window->sourceData()["sync"],
                                                  window->sourceData()["msync"], true);
  EXPECT_EQ(db().loveRecordWithIdentifier(partnerId), nullptr);

  // Refusals and unknown records are the server's codes.
  backend->withWorld([](CgiCoupleWorld& w) { w.shareWriteRefusalsNext = 1; });
  EXPECT_EQ(call([&](auto& s, auto b) { s.addLoveRecordWithBlock(mine, std::nullopt, b); })->code(), 1007);
  // The partner's record is already gone on the server, so deleting it again fails.
  EXPECT_NE(call([&](auto& s, auto b) { s.deleteLoveRecordWithBlock(partnerRecord, b); })->code(), 0);
}

TEST_F(LoveRecordServiceLoopbackTest, OverlappingRequestsOnOneServiceAreEachAnsweredOnce) {
  ASSERT_EQ(partnerWrites("x").json["code"].int64Value(), 0);
  auto service = std::make_shared<THLoveRecordService>();
  int first = 0, second = 0;
  // Both requests are sent from one service before either answers, to check that the answers are
  // not crossed or repeated.
  std::optional<int64_t> firstCount, secondCount;
  const double now = platform::Clock::wallTime() + 10;
  service->getRecordsWithRecordsAmountBaseIdsWithBlock(std::nullopt, now, 20, 1, [&](const auto& r) {
    ++first;
    firstCount = r->recordCount;
  });
  service->getRecordsWithIDs(std::string("1"), [&](const auto& r) {
    ++second;
    secondCount = r->recordCount;
  });
  ASSERT_TRUE(pump([&] { return first && second; }));
  // Runs the loop for about 100 ms more (20 runs of 5 ms) so that any second callback would show
  // in the counts.
  for (int i = 0; i < 20; ++i) platform::RunLoop::main()->runUntil([] { return false; }, std::chrono::milliseconds(5));
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 1);
  // Only the partner's record exists, so the timeline fetch counts 1; the by-id reply carries no
  // count.
  EXPECT_EQ(firstCount, 1);
  EXPECT_FALSE(secondCount.has_value());
}

TEST_F(LoveRecordServiceLoopbackTest, PartnersPushMovesTheCountersAwayFromTheTimeline) {
  auto home = THDataCenter::defaultDataCenter()->homeInfo();
  // The partner's push is expected to reset this counter to 0.
  home->unreadGameMsgNum = 4;
  int announced = 0;
  auto token = platform::NotificationCenter::defaultCenter().addObserverForName(
      THLoveRecordNotificationHandler::kReceivedNumChangedNotification, Value(),
      [&](const platform::Notification&) { ++announced; });
  ASSERT_EQ(partnerWrites("one").json["code"].int64Value(), 0);
  deliverLastPush();
  // The share count is copied from the push, so the first record written gives 1.
  ASSERT_TRUE(pump([&] { return home->unreadSharedFeedsNum == 1; }));
  EXPECT_EQ(home->unreadGameMsgNum, 0);
  EXPECT_EQ(announced, 1);

  // Only "share": the others stay.
  THLoveRecordNotificationHandler handler;
  auto push = loveRecordServicePush(R"({"unread":{"share":5}})");
  home->unreadMessageNum = 2;
  // The share count is set from the push, not added: it is 5, not 6.
  handler.handleNotification(push, false);
  EXPECT_EQ(home->unreadSharedFeedsNum, 5);
  EXPECT_EQ(home->unreadMessageNum, 2);
  EXPECT_EQ(announced, 2);
  // Without counters, or on the timeline: nothing.
  push = loveRecordServicePush(R"({"other":1})");
  handler.handleNotification(push, false);
  EXPECT_EQ(announced, 2);
  auto nav = std::make_shared<platform::NavigationController>(std::make_shared<LoveRecordServiceTimelineScreen>());
  // From here the timeline is on screen; a push with share 9 must leave the count at 5.
  THViewControllerNavigator::initWithNavigationViewController(nav);
  push = loveRecordServicePush(R"({"unread":{"share":9}})");
  handler.handleNotification(push, false);
  EXPECT_EQ(home->unreadSharedFeedsNum, 5);
  EXPECT_EQ(announced, 2);
}

TEST_F(LoveRecordServiceLoopbackTest, ChangedRecordsAreFetchedTwentyAtATimeOneBatchAfterAnother) {
  Value changed = Value::emptyArray();
  // 45 changed ids make three batches: 20, 20 and 5.
  for (int i = 0; i < 45; ++i) {
    ASSERT_EQ(partnerWrites("r" + std::to_string(i), "P" + std::to_string(i)).json["code"].int64Value(), 0);
    Value e = Value::emptyDictionary();
    e.set("id", std::to_string(serverRecords().back().id));
    e.set("optype", 3);
    changed.push(e);
  }
  std::vector<int64_t> results;
  std::vector<size_t> storedAtEachResult;
  auto token = platform::NotificationCenter::defaultCenter().addObserverForName(
      THLoveRecordsUpdater::kUpdateResultNotification, Value(), [&](const platform::Notification& n) {
        results.push_back(n.object[THLoveRecordsUpdater::kResultKey].int64Value());
        storedAtEachResult.push_back(db().allLoveRecords().size());
      });
  // The updater sends one batch at a time; the next is sent only after the previous result.
  THLoveRecordService::sharedService()->updateLocalRecordsByIDs(changed);
  auto updater = THLoveRecordsUpdater::shareUpdater();
  // The first batch is in flight; the other two wait.
  EXPECT_TRUE(updater->ifInUploading());
  EXPECT_EQ(updater->targetsArray().size(), 2u);
  ASSERT_TRUE(pump([&] { return results.size() == 3; }));
  EXPECT_EQ(results, (std::vector<int64_t>{1, 1, 1}));
  // After the three results, 20, 40 and then all 45 records are stored.
  EXPECT_EQ(storedAtEachResult, (std::vector<size_t>{20, 40, 45}));
  EXPECT_EQ(backend->requestCount(THLoveRecordService::kGetByIdCgi), 3u);
  EXPECT_FALSE(updater->ifInUploading());

  // A failed batch is dropped without a result, and the next one still goes.
  backend->withWorld([](CgiCoupleWorld& w) { w.shareFetchRefusalsNext = 1; });
  updater->addUpdateBatchIDs(std::string("1"));
  updater->addUpdateBatchIDs(std::string("2"));
  ASSERT_TRUE(pump([&] { return results.size() == 4; }));
  EXPECT_EQ(backend->requestCount(THLoveRecordService::kGetByIdCgi), 5u);
}

}  // namespace
