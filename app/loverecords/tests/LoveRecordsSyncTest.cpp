// The timeline sync against the devserver: cold starts (first start, marks without records, a new
// partner), full and partial windows, removed and changed records, load more from the store or the
// server, and the time bounds of a reply.

#include <gtest/gtest.h>

#include "SNSLib/Foundation/SNSUserDefaultsUtil.h"
#include "SNSLib/Request/SNSRequestService.h"
#include "app/loverecords/push/THLoveRecordsUpdater.h"
#include "app/loverecords/sync/THLoveRecordsSync.h"
#include "app/loverecords/tests/LoveRecordsLoopback.h"
#include "platform/foundation/NotificationCenter.h"

namespace {

using lovetest::db;
using platform::Value;

TEST(LoveRecordsSyncBoundsTest, NewestAndOldestTimesOfAReply) {
  struct Case {
    const char* json;
    int64_t newest, oldest;
  } cases[] = {
      {R"([])", 0, 0},
      {R"([{"time":50},{"time":70},{"time":60}])", 70, 50},
      {R"([{"id":"x"},{"time":70},{"time":60}])", 70, 0},  // the first without "time": the oldest stays 0
      {R"([{"time":"80"},{"time":5000000000}])", 5000000000, 0},
      {R"({"time":1})", 0, 0},
  };
  for (const auto& c : cases) {
    const Value v = lovetest::json(c.json);
    EXPECT_EQ(THLoveRecordsSync::getNewTsFromRecordsArray(v), c.newest) << c.json;
    EXPECT_EQ(THLoveRecordsSync::getOldTsFromRecordsArray(v), c.oldest) << c.json;
  }
}

class LoveRecordsSyncTest : public LoveRecordsLoopback {
 protected:
  void SetUp() override {
    LoveRecordsLoopback::SetUp();
    base = static_cast<int64_t>(platform::Clock::wallTime()) - 100000;
    THLoveRecordsSync::Hooks hooks;
    hooks.reloadDataWithCompletion = [this](const std::function<void()>& next) {
      ++reloads;
      next();
    };
    hooks.reloadData = [this] { ++reloads; };
    hooks.showOperationResult = [this](const std::string& text) { banners.push_back(text); };
    hooks.setLoadCompleted = [this] { ++completed; };
    hooks.setEmptyGuideVisible = [this](bool visible) { guideVisible = visible; };
    hooks.showRecordsCount = [this](const std::string& text) { countText = text; };
    sync = std::make_shared<THLoveRecordsSync>(hooks);
  }
  // Records of the partner on the server at base + the given seconds.
  void seed(int count, int64_t from, int64_t step = 1) {
    backend->withWorld([&](CgiCoupleWorld& w) {
      for (int i = 0; i < count; ++i) {
        CgiCoupleWorld::Share s;
        s.id = w.nextId++;
        s.author = 10002;
        s.text = "s" + std::to_string(s.id);
        s.time = base + from + i * step;
        w.coupleOf(10001)->shares.push_back(s);
      }
    });
  }
  bool loadNew() {
    const int before = completed;
    sync->loadNew();
    return pump([&] { return completed > before; });
  }
  bool loadMoreFromServer() {
    const int before = reloads;
    sync->loadMore();
    return pump([&] { return reloads > before; });
  }
  size_t fetches() { return backend->requestCount(THLoveRecordService::kGetByHouseCgi); }

  int64_t base = 0;
  std::shared_ptr<THLoveRecordsSync> sync;
  int reloads = 0, completed = 0;
  std::vector<std::string> banners;
  std::optional<bool> guideVisible;
  std::string countText;
};

TEST_F(LoveRecordsSyncTest, FirstStartWithAnEmptyReply) {
  ASSERT_TRUE(loadNew());
  EXPECT_EQ(banners, (std::vector<std::string>{"没有新记录"}));
  EXPECT_EQ(THLoveRecordsSync::getNewTs(), -1);
  EXPECT_EQ(THLoveRecordsSync::getOldTs(), -1);
  EXPECT_TRUE(sync->mIsGetServerFinish());
  EXPECT_EQ(guideVisible, true);
  EXPECT_EQ(countText, "共0篇珍贵爱情纪录");
  EXPECT_EQ(THLoveRecordsSync::storedRecordsAmount(), 0);
  EXPECT_EQ(completed, 1);
}

// A load withdrawn before its answer (every request is withdrawn at a relogin), cold or from the
// mark, did not fail: it completes without the failure banner.
TEST_F(LoveRecordsSyncTest, AWithdrawnLoadCompletesWithoutTheFailureBanner) {
  seed(1, 0);
  for (const char* load : {"cold start", "window from the mark"}) {
    SCOPED_TRACE(load);
    banners.clear();
    const int before = completed;
    sync->loadNew();
    SNSRequestService::sharedService()->cancelAllRequest();
    ASSERT_TRUE(pump([&] { return completed > before; }));
    EXPECT_TRUE(banners.empty());
    // The next load comes from the mark.
    ASSERT_TRUE(loadNew());
    ASSERT_EQ(db().allLoveRecords().size(), 1u);
  }
}

TEST_F(LoveRecordsSyncTest, ColdStartPagesTwentyAndMarksStayPerPair) {
  seed(25, 0);
  // Marks without stored records (cleared elsewhere): a cold start, not a window from the mark.
  THLoveRecordsSync::setNewTs(base + 100000000);
  THDataCenter::defaultDataCenter()->homeInfo()->unreadSharedFeedsNum = 3;
  ASSERT_TRUE(loadNew());
  EXPECT_TRUE(banners.empty());
  ASSERT_EQ(sync->mLoveRecordsArray().size(), 20u);
  EXPECT_EQ(sync->mLoveRecordsArray()[0]->date()->timeIntervalSince1970(), static_cast<double>(base + 24));
  EXPECT_FALSE(sync->mIsGetServerFinish());
  EXPECT_EQ(THLoveRecordsSync::getNewTs(), base + 24);
  EXPECT_EQ(THLoveRecordsSync::getOldTs(), base + 5);
  EXPECT_EQ(THDataCenter::defaultDataCenter()->homeInfo()->unreadSharedFeedsNum, 0);
  EXPECT_EQ(SNSUserDefaultsUtil::stringValueForKey("10001|10002NewTs"), std::to_string(base + 24));
  EXPECT_EQ(guideVisible, false);

  // Another partner: every key differs, so the new pair starts cold.
  lovetest::logInCouple("10009");
  EXPECT_EQ(THLoveRecordsSync::getUserAndPairUinKey(), "10001|10009");
  EXPECT_EQ(THLoveRecordsSync::getNewTs(), -1);
  EXPECT_FALSE(THLoveRecordsSync::storedRecordsAmount().has_value());
}

TEST_F(LoveRecordsSyncTest, AFullWindowReplacesTheStoreAndAPartialOneIsMerged) {
  seed(1, 0);
  ASSERT_TRUE(loadNew());
  ASSERT_EQ(db().allLoveRecords().size(), 1u);
  const std::string oldId = db().allLoveRecords()[0]->recordID().value_or("");
  EXPECT_EQ(THLoveRecordsSync::getNewTs(), base);

  // 29 new records: merged and counted, the old one stays.
  seed(29, 10);
  banners.clear();
  ASSERT_TRUE(loadNew());
  EXPECT_EQ(banners, (std::vector<std::string>{"29条新记录"}));
  EXPECT_EQ(db().allLoveRecords().size(), 30u);
  EXPECT_NE(db().loveRecordWithIdentifier(oldId), nullptr);
  EXPECT_EQ(THLoveRecordsSync::getNewTs(), base + 38);
  EXPECT_EQ(sync->mLoveRecordsArray().size(), 30u);

  // Exactly 30 new records: the synced store is replaced by them, without a banner.
  seed(30, 100);
  banners.clear();
  ASSERT_TRUE(loadNew());
  EXPECT_TRUE(banners.empty());
  EXPECT_EQ(db().allLoveRecords().size(), 30u);
  EXPECT_EQ(db().loveRecordWithIdentifier(oldId), nullptr);
  EXPECT_EQ(THLoveRecordsSync::getNewTs(), base + 129);
  EXPECT_EQ(THLoveRecordsSync::getOldTs(), base + 100);
  EXPECT_FALSE(sync->mIsGetServerFinish());

  // Nothing new.
  banners.clear();
  ASSERT_TRUE(loadNew());
  EXPECT_EQ(banners, (std::vector<std::string>{"没有新记录"}));
  // A refused fetch: the store and the marks stay.
  backend->withWorld([](CgiCoupleWorld& w) { w.shareFetchRefusalsNext = 1; });
  banners.clear();
  ASSERT_TRUE(loadNew());
  EXPECT_EQ(banners, (std::vector<std::string>{"拉取新记录失败"}));
  EXPECT_EQ(db().allLoveRecords().size(), 30u);
  EXPECT_EQ(THLoveRecordsSync::getNewTs(), base + 129);
}

TEST_F(LoveRecordsSyncTest, RemovedAndChangedRecordsOfTheWindow) {
  seed(5, 0);
  ASSERT_TRUE(loadNew());
  ASSERT_EQ(sync->mLoveRecordsArray().size(), 5u);
  auto server = serverRecords();
  // The partner deletes two records; 45 others... one record's comments changed.
  for (int i = 0; i < 2; ++i) {
    CgiRequest del;
    del.cgi = THLoveRecordService::kDeleteCgi;
    del.method = "POST";
    del.uin = 10002;
    del.params = {{"id", std::to_string(server[static_cast<size_t>(i)].id)}};
    ASSERT_EQ(backend->act(del).json["code"].int64Value(), 0);
  }
  backend->withWorld([&](CgiCoupleWorld& w) {
    w.coupleOf(10001)->changedShares.push_back(
        {server[4].id, "", 6, 2, static_cast<int64_t>(platform::Clock::wallTime())});
  });
  banners.clear();
  ASSERT_TRUE(loadNew());
  EXPECT_EQ(banners, (std::vector<std::string>{"没有新记录"}));
  EXPECT_EQ(db().allLoveRecords().size(), 3u);
  EXPECT_EQ(sync->mLoveRecordsArray().size(), 3u);
  EXPECT_EQ(db().loveRecordWithIdentifier(std::to_string(server[0].id)), nullptr);
  EXPECT_EQ(db().loveRecordWithIdentifier(std::to_string(server[4].id))->commentNum(), 6);
  // optype 2 changes only the count: nothing is fetched again.
  EXPECT_EQ(backend->requestCount(THLoveRecordService::kGetByIdCgi), 0u);
}

TEST_F(LoveRecordsSyncTest, ChangedContentIsFetchedAgainInBatches) {
  seed(45, 0);
  backend->withWorld([&](CgiCoupleWorld& w) {
    auto* couple = w.coupleOf(10001);
    for (const auto& s : couple->shares)
      couple->changedShares.push_back({s.id, "", 0, 3, static_cast<int64_t>(platform::Clock::wallTime())});
  });
  // A stored mark and record, so that the next load is a window.
  auto r = lovetest::storedRecord(static_cast<double>(base + 44), std::to_string(serverRecords().back().id));
  db().save();
  THLoveRecordsSync::setNewTs(base + 44);
  int updates = 0;
  auto token = platform::NotificationCenter::defaultCenter().addObserverForName(
      THLoveRecordsUpdater::kUpdateResultNotification, Value(), [&](const platform::Notification&) { ++updates; });
  ASSERT_TRUE(loadNew());
  ASSERT_TRUE(pump([&] { return updates == 3; }));
  EXPECT_EQ(backend->requestCount(THLoveRecordService::kGetByIdCgi), 3u);
  EXPECT_EQ(db().allLoveRecords().size(), 45u);
  (void)r;
}

TEST_F(LoveRecordsSyncTest, LoadMoreFromTheServerThenFromTheStore) {
  seed(64, 0);
  ASSERT_TRUE(loadNew());
  ASSERT_EQ(sync->mLoveRecordsArray().size(), 20u);
  EXPECT_EQ(THLoveRecordsSync::getOldTs(), base + 44);
  // Nothing older stored: 25 from the server before OldTs (the boundary second's ids left out),
  // 20 of them shown.
  size_t before = fetches();
  ASSERT_TRUE(loadMoreFromServer());
  EXPECT_EQ(fetches(), before + 1);
  EXPECT_EQ(THLoveRecordsSync::getOldTs(), base + 19);
  EXPECT_EQ(db().allLoveRecords().size(), 45u);
  EXPECT_EQ(sync->mLoveRecordsArray().size(), 40u);
  EXPECT_FALSE(sync->mIsGetServerFinish());

  // Only 5 older stored (fewer than 20): the server again; 19 come back, all loaded, and every
  // stored record joins the list (none is left unseen behind the all-loaded footer).
  ASSERT_TRUE(loadMoreFromServer());
  EXPECT_EQ(fetches(), before + 2);
  EXPECT_TRUE(sync->mIsGetServerFinish());
  EXPECT_EQ(sync->mLoveRecordsArray().size(), 64u);
  EXPECT_EQ(sync->mLoveRecordsArray().back()->date()->timeIntervalSince1970(), static_cast<double>(base));
  // All loaded: a later load more stops at once.
  sync->setMIsInGetMore(true);
  sync->loadMore();
  EXPECT_FALSE(sync->mIsInGetMore());
  EXPECT_EQ(fetches(), before + 2);
}

TEST_F(LoveRecordsSyncTest, LoadMoreTakesTwentyStoredRecordsWithoutAskingTheServer) {
  seed(20, 100);
  ASSERT_TRUE(loadNew());
  ASSERT_EQ(sync->mLoveRecordsArray().size(), 20u);
  Value older = Value::emptyArray();
  for (int i = 0; i < 24; ++i) older.push(lovetest::entry("old" + std::to_string(i), static_cast<double>(base + i)));
  THLoveRecordService::updateLoveRecordInCoreData(older, Value(), Value(), false);
  // The first page said all loaded (20 is not fewer than 20, so it did not): load more reads the store.
  ASSERT_FALSE(sync->mIsGetServerFinish());
  const size_t before = fetches();
  ASSERT_TRUE(loadMoreFromServer());
  EXPECT_EQ(fetches(), before);
  EXPECT_EQ(sync->mLoveRecordsArray().size(), 40u);
  EXPECT_EQ(sync->mLoveRecordsArray().back()->recordID(), "old4");
}

TEST_F(LoveRecordsSyncTest, AFailedLoadMoreShowsTheLocalRecordsFound) {
  seed(30, 0);
  ASSERT_TRUE(loadNew());
  // Two older records of this device only.
  lovetest::storedRecord(static_cast<double>(base - 5), "", "L-a");
  lovetest::storedRecord(static_cast<double>(base - 6), "", "L-b");
  db().save();
  backend->withWorld([](CgiCoupleWorld& w) { w.shareFetchRefusalsNext = 1; });
  const int64_t oldTs = THLoveRecordsSync::getOldTs();
  ASSERT_TRUE(loadMoreFromServer());
  EXPECT_EQ(sync->mLoveRecordsArray().size(), 22u);
  EXPECT_EQ(THLoveRecordsSync::getOldTs(), oldTs);
  EXPECT_FALSE(sync->mIsGetServerFinish());
}

TEST_F(LoveRecordsSyncTest, OncePerVersionTheLocalRecordsAreCleared) {
  lovetest::storedRecord(10, "s1");
  auto unsent = lovetest::storedRecord(11, "", "L");
  db().save();
  THLoveRecordsSync::setNewTs(10);
  sync->clearRecordsOncePerVersion();
  EXPECT_EQ(db().allLoveRecords().size(), 1u);
  EXPECT_EQ(THLoveRecordsSync::getNewTs(), -1);
  lovetest::storedRecord(12, "s2");
  db().save();
  sync->clearRecordsOncePerVersion();
  EXPECT_EQ(db().allLoveRecords().size(), 2u);
  (void)unsent;
}

}  // namespace
