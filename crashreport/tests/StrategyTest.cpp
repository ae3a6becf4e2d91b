/*
 * Tests how the server's common and crash strategy replies are read into AnaLocalStrategy and
 * AnaCrashStrategy. It also covers the archive round trip, the safety clamp, refresh periods, and
 * the processors that put a strategy into use and keep one stored record of it (type 200 for
 * common, 203 for crash). The helpers serialize a wire struct with its own writeTo and feed the
 * bytes back through initLocalObjWithUvoBuffer, the way a reply arrives. The fixture's wire()
 * supplies a baseline whose address is the test server's upload URL, so the checks against
 * server->uploadURL() hold.
 */
#include <gtest/gtest.h>

#include "crashreport/core/AnaProtocolDataRegister.h"
#include "crashreport/core/Analytics.h"
#include "crashreport/crash/AnalyticsCrashModule.h"
#include "crashreport/mix/AnaMixDataUploader.h"
#include "crashreport/persist/AnaSqlitePersistHandler.h"
#include "crashreport/persist/AnalyticsPersistObjectRegister.h"
#include "crashreport/protocol/CommonStrategy.h"
#include "crashreport/protocol/CrashStrategy.h"
#include "crashreport/strategy/AnaCommonStrategyProcesser.h"
#include "crashreport/strategy/AnaCrashStrategy.h"
#include "crashreport/strategy/AnaCrashStrategyProcesser.h"
#include "crashreport/strategy/AnaLocalStrategy.h"
#include "crashreport/strategy/AnalyticsStrategyQueryHandler.h"
#include "crashreport/tests/CrashReportFixture.h"

namespace {

template <typename Wire>
platform::Data fieldsOf(const Wire& wire) {
  analyticstarn::OutputStream out;
  wire.writeTo(out);
  return platform::Data(out.buffer(), out.buffer() + out.length());
}

// Reads bytes as a common strategy reply; the outcome is available through decodeFailed().
std::shared_ptr<AnaLocalStrategy> readReply(const platform::Data& bytes) {
  auto strategy = std::make_shared<AnaLocalStrategy>();
  analyticstarn::InputStream in(reinterpret_cast<const char*>(bytes.data()), static_cast<uint32_t>(bytes.size()));
  strategy->initLocalObjWithUvoBuffer(&in);
  return strategy;
}

strategy::ModuleStrategy module(int32_t key, std::string url = "", bool detail = true) {
  strategy::ModuleStrategy m;
  m.moduleKey = key;
  m.uploadUrl = std::move(url);
  m.needDetail = detail;
  return m;
}

class StrategyTest : public CrashReportTest {
 protected:
  void SetUp() override {
    CrashReportTest::SetUp();
    // Type 200 is the record type the processor's stored strategy is looked up by below.
    AnalyticsPersistObjectRegister::sharedInstance().registPersisteObjectType<AnaLocalStrategy>(200);
    core = Analytics::getDefualtAnalytics();
  }
  strategy::CommonStrategy wire() {
    strategy::CommonStrategy w;
    w.securityStrategy.encKey = "newreqkey";
    w.securityStrategy.encPubKey = "newrepkey";
    w.securityStrategy.encAlg = 1;
    w.securityStrategy.zipAlg = 2;
    w.uploadStrategy = 1;
    w.queryInterval = 12;
    w.url = server->uploadURL();
    return w;
  }
  std::shared_ptr<Analytics> core;
};

}  // namespace

TEST_F(StrategyTest, ReplyReadsIntoTheLocalStrategy) {
  auto w = wire();
  // Both entries use key 3, to show which one getStrategyForKey keeps.
  w.moduleStrategys = {module(3, "http://a/analytics/upload"), module(3, "http://b/analytics/upload", false)};
  platform::Data bytes = fieldsOf(w);
  // Leave out tags 5 and 6 (the last two bools): they read as true.
  analyticstarn::OutputStream out;
  // The tags are written by hand so that tags 5 and 6 can be left out.
  out.write(w.moduleStrategys, 0);
  out.write(w.securityStrategy, 1);
  out.write(w.uploadStrategy, 2);
  out.write(w.queryInterval, 3);
  out.write(w.url, 4);
  auto strategy = readReply(platform::Data(out.buffer(), out.buffer() + out.length()));
  EXPECT_FALSE(strategy->decodeFailed());
  EXPECT_EQ(strategy->queryInterval(), 12);
  EXPECT_EQ(strategy->uploadStrategy(), 1);
  EXPECT_EQ(strategy->encKey(), "newreqkey");
  EXPECT_EQ(strategy->encPubKey(), "newrepkey");
  EXPECT_TRUE(strategy->enforceQuery());
  EXPECT_TRUE(strategy->useServer());
  EXPECT_TRUE(strategy->isModuleEnabled(3));
  // Key 5 is absent from the module table, so that module is disabled.
  EXPECT_FALSE(strategy->isModuleEnabled(5));
  EXPECT_EQ(strategy->getStrategyForKey(3)->uploadUrl, "http://b/analytics/upload");  // the later entry wins
  EXPECT_FALSE(strategy->getStrategyForKey(3)->needDetail);
  // The reply carries no database bound, so the default of 200 applies.
  EXPECT_EQ(strategy->dbMaxSize(), 200);

  // Without the required tag 2 the reply does not decode.
  analyticstarn::OutputStream broken;
  broken.write(w.moduleStrategys, 0);
  broken.write(w.securityStrategy, 1);
  // The stream ends after tag 1, so the required tag 2 is missing and decoding fails.
  EXPECT_TRUE(readReply(platform::Data(broken.buffer(), broken.buffer() + broken.length()))->decodeFailed());
}

TEST_F(StrategyTest, ArchiveRoundTripAndSafetyClamp) {
  auto w = wire();
  w.moduleStrategys = {module(3, server->uploadURL()), module(1)};
  auto strategy = readReply(fieldsOf(w));
  // Archives the decoded strategy; setEncodeData on a fresh object restores the same fields and
  // module table.
  auto data = strategy->encodeData();
  ASSERT_TRUE(data);
  AnaLocalStrategy copy;
  ASSERT_TRUE(copy.setEncodeData(*data));
  EXPECT_EQ(copy.queryInterval(), 12);
  EXPECT_EQ(copy.encKey(), "newreqkey");
  EXPECT_EQ(copy.url(), server->uploadURL());
  ASSERT_TRUE(copy.getStrategyForKey(3));
  EXPECT_EQ(copy.getStrategyForKey(3)->uploadUrl, server->uploadURL());
  EXPECT_TRUE(copy.getStrategyForKey(1));
  // Empty data and bytes that are not an archive are both refused.
  EXPECT_FALSE(copy.setEncodeData(platform::Data()));
  EXPECT_FALSE(copy.setEncodeData(platform::dataFromString("not an archive")));

  struct Case {
    int32_t zip, enc, upload, dbMax;
    int32_t zipAfter, encAfter, uploadAfter, dbMaxAfter;
  } cases[] = {
      {0, 3, -1, 99, -1, -1, 3, 200},
      {2, 1, 2, 100, 2, 1, 2, 100},
      {-1, -1, 0, 200, -1, -1, 0, 200},
      {2, 1, 4, 201, 2, 1, 3, 200},
  };
  for (const auto& c : cases) {
    AnaLocalStrategy s;
    s.setZipAlg(c.zip);
    s.setEncAlg(c.enc);
    s.setUploadStrategy(c.upload);
    s.setDbMaxSize(c.dbMax);
    // A missing key is replaced by the fixed default key.
    s.setEncKey(std::nullopt);
    // An address outside the configured upload host is replaced by the test server's upload URL.
    s.setUrl(std::string("http://elsewhere.example/analytics/upload"));
    s.checkSafe();
    EXPECT_EQ(s.zipAlg(), c.zipAfter);
    EXPECT_EQ(s.encAlg(), c.encAfter);
    EXPECT_EQ(s.uploadStrategy(), c.uploadAfter);
    EXPECT_EQ(s.dbMaxSize(), c.dbMaxAfter);
    EXPECT_EQ(s.encKey(), "%t&Gz?m+");
    EXPECT_EQ(s.url(), server->uploadURL());
  }
}

TEST_F(StrategyTest, RefreshPeriods) {
  // A positive value is hours, so 2 gives 2 × 3600 = 7200 seconds. Zero or negative falls back to
  // 21600 seconds.
  const std::pair<int32_t, double> cases[] = {{0, 21600}, {-3, 21600}, {1, 3600}, {2, 7200}, {12, 43200}};
  for (const auto& [hours, period] : cases) EXPECT_EQ(AnalyticsStrategyQueryHandler::refreshPeriod(hours), period);
}

TEST_F(StrategyTest, ProcessorStoresOneRecordAndRefusesWhatTheServerMayNotChoose) {
  auto processor = AnaCommonStrategyProcesser::sharedInstance();
  auto w = wire();
  // Modules 2 and 1 carry distinct addresses so the mix uploader's choice can be told apart; it
  // ends up with module 1's.
  w.moduleStrategys = {module(2, server->uploadURL() + "?mix=2"), module(1, server->uploadURL() + "?mix=1")};
  auto first = readReply(fieldsOf(w));
  ASSERT_TRUE(processor->processStrategy(first));
  // Processing puts the strategy into use and saves it, which gives it a nonzero id.
  EXPECT_EQ(core->localStrategy(), first);
  EXPECT_NE(first->id, 0);
  EXPECT_EQ(AnaMixDataUploader::sharedInstance()->uploadUrl(), server->uploadURL() + "?mix=1");

  // A second strategy takes the stored record's id: still one record.
  w.queryInterval = 3;
  auto second = readReply(fieldsOf(w));
  // The second strategy takes over the first's record id, so the save replaces that row instead of
  // adding another.
  ASSERT_TRUE(processor->processStrategy(second));
  EXPECT_EQ(second->id, first->id);
  auto stored = AnaSqlitePersistHandler::getDefaultHandler()->getObjectsWithCountOfType(200, 10);
  ASSERT_EQ(stored->size(), 1u);
  EXPECT_EQ(std::dynamic_pointer_cast<AnaLocalStrategy>((*stored)[0])->queryInterval(), 3);

  // Short keys and foreign addresses are refused in favour of the live strategy's.
  w.securityStrategy.encKey = "short";
  w.securityStrategy.encPubKey = "";
  w.url = "http://evil.example/analytics/upload";
  w.moduleStrategys = {module(2, "http://evil.example/x")};
  auto third = readReply(fieldsOf(w));
  ASSERT_TRUE(processor->processStrategy(third));
  EXPECT_EQ(third->encKey(), "newreqkey");
  EXPECT_EQ(third->encPubKey(), "newrepkey");
  EXPECT_EQ(third->url(), server->uploadURL());
  EXPECT_EQ(AnaMixDataUploader::sharedInstance()->uploadUrl(), server->uploadURL() + "?mix=1");

  // A reply that failed to decode leaves the live strategy in place.
  auto broken = std::make_shared<AnaLocalStrategy>();
  analyticstarn::InputStream empty(nullptr, 0);
  // An empty stream leaves the strategy marked decodeFailed, which the processor refuses.
  broken->initLocalObjWithUvoBuffer(&empty);
  EXPECT_FALSE(processor->processStrategy(broken));
  EXPECT_EQ(core->localStrategy(), third);

  // An empty module table goes live without being stored.
  w.moduleStrategys.clear();
  w.queryInterval = 9;
  auto bare = readReply(fieldsOf(w));
  // A reply with no module table goes into use, but the stored record still holds the earlier
  // queryInterval of 3.
  EXPECT_TRUE(processor->processStrategy(bare));
  EXPECT_EQ(core->localStrategy(), bare);
  stored = AnaSqlitePersistHandler::getDefaultHandler()->getObjectsWithCountOfType(200, 10);
  EXPECT_EQ(std::dynamic_pointer_cast<AnaLocalStrategy>((*stored)[0])->queryInterval(), 3);
}

TEST_F(StrategyTest, TwoStoredStrategiesAreBothDiscarded) {
  auto store = AnaSqlitePersistHandler::getDefaultHandler();
  ASSERT_TRUE(store->saveObject(std::make_shared<AnaLocalStrategy>()));
  ASSERT_TRUE(store->saveObject(std::make_shared<AnaLocalStrategy>()));
  LogCapture log;
  // With two stored records neither is trusted: the lookup returns nothing, logs an error, and
  // deletes every type-200 row.
  EXPECT_FALSE(core->getCurrDBStrategy());
  EXPECT_TRUE(log.contains("ERROR: got more than one CommonStrategy record, now clean all"));
  EXPECT_EQ(store->getObjectCountOfType(200), 0);
  // The store is now empty of strategies, so loading one fails as well.
  EXPECT_FALSE(core->fetchCommonStrategyFormDB());
}

TEST_F(StrategyTest, CrashStrategyRepliesAndTheirStore) {
  auto crashModule = AnalyticsCrashModule::sharedInstance();
  auto processor = AnaCrashStrategyProcesser::sharedInstance();
  // Reads bytes as a crash strategy reply, the counterpart of readReply.
  auto read = [](const platform::Data& bytes) {
    auto s = std::make_shared<AnaCrashStrategy>();
    analyticstarn::InputStream in(reinterpret_cast<const char*>(bytes.data()), static_cast<uint32_t>(bytes.size()));
    s->initLocalObjWithUvoBuffer(&in);
    return s;
  };
  strategy::CrashStrategy wire;
  wire.isMerge = false;
  wire.valueMap["a"] = {'1'};
  wire.valueMap["b"] = {'2'};
  auto first = read(fieldsOf(wire));
  EXPECT_FALSE(first->isMerge());
  EXPECT_TRUE(first->valueMap().isNull());  // the map is read but not kept
  // The crash module takes the processed strategy as the one in use.
  ASSERT_TRUE(processor->processStrategy(first));
  EXPECT_EQ(crashModule->strategy(), first);

  wire.isMerge = true;
  auto second = read(fieldsOf(wire));
  ASSERT_TRUE(processor->processStrategy(second));
  // As with the common strategy, the second reply reuses the stored record's id: one type-203 row,
  // now with isMerge true.
  EXPECT_EQ(second->id, first->id);
  auto stored = AnaSqlitePersistHandler::getDefaultHandler()->getObjectsWithCountOfType(203, 10);
  ASSERT_EQ(stored->size(), 1u);
  EXPECT_TRUE(std::dynamic_pointer_cast<AnaCrashStrategy>((*stored)[0])->isMerge());

  // isMerge given as the zero kind reads false; a reply without tag 0 does not decode and the
  // strategy in use stays.
  analyticstarn::OutputStream zero;
  // Tag 0 is written as a zero-valued char.
  zero.write(static_cast<char>(0), 0);
  EXPECT_FALSE(read(platform::Data(zero.buffer(), zero.buffer() + zero.length()))->isMerge());
  auto broken = read(platform::Data{0x1c});
  EXPECT_TRUE(broken->decodeFailed());
  EXPECT_FALSE(processor->processStrategy(broken));
  EXPECT_EQ(crashModule->strategy(), second);
}
