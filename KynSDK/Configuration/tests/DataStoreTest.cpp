/*
 * Tests of DataStore, the shared holder of the configuration, and of how it reads and writes the
 * CacheTable. The first test expects an empty cache table, so every test relies on the KynTest
 * fixture giving it empty stores. The tests cover several things: the first-launch values of the
 * common parameters, the fallbacks the CommonParameter getters give and when they are written
 * back, and what dataToCache keeps across a reset of both singletons. They also cover setters that
 * write straight through to the table, and the rule that the log upload list holds one entry per
 * time.
 */
#include <gtest/gtest.h>

#include "KynSDK/Common/tests/KynTestSupport.h"
#include "KynSDK/Configuration/AppInfo.h"
#include "KynSDK/Configuration/CacheTable.h"
#include "KynSDK/Configuration/CommonParameter.h"
#include "KynSDK/Configuration/DataStore.h"
#include "KynSDK/Configuration/LogCtrlInfo.h"
#include "KynSDK/Configuration/LogUploadInfo.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"

namespace {

// An archive of a CommonParameter as another writer might have left it: raw values.
class RawParameter : public platform::Coding {
 public:
  // The class name is CommonParameter's, so the unarchiver decodes this archive as a
  // CommonParameter.
  std::string className() const override { return CommonParameter::kClassName; }
  // It writes the stored values directly and skips the getters: -3 and 0 are values the getters do
  // not accept, which lets GettersOfUnsetFields check how decoding treats them.
  void encodeWithCoder(platform::KeyedArchiver& c) const override {
    c.encodeInt32(-3, "DNSTimeout");
    c.encodeInt32(0, "maxPacketSize");
  }
};

// Builds one log upload order. Its time is the key that updateLogUploadInfo matches entries by;
// the port tells two orders with the same time apart.
std::shared_ptr<LogUploadInfo> order(int32_t time, int32_t port) {
  auto info = std::make_shared<LogUploadInfo>();
  info->setTime(time);
  info->setPort(port);
  return info;
}

using DataStoreTest = KynTest;

// The store's first-launch parameters are not the bare getters' fallbacks: here maxPacketSize is
// 10485760, while an unset CommonParameter answers 5242880.
TEST_F(DataStoreTest, FirstLaunchDefaults) {
  auto store = DataStore::sharedInstance();
  auto p = store->commonParm();
  ASSERT_TRUE(p);
  EXPECT_EQ(p->maxPacketSize(), 10485760);
  EXPECT_EQ(p->DNSTimeout(), 20);
  EXPECT_EQ(p->handshakeTimeout(), 30);
  EXPECT_EQ(p->updateLastIpInterval(), 168);
  EXPECT_EQ(p->timeoutRetryThreshold(), 0);
  EXPECT_EQ(p->heartbeatTime(), 180);
  EXPECT_EQ(p->requestTimeout(), 60);
  EXPECT_EQ(p->accReportSamples(), 20);
  EXPECT_EQ(store->logCtrlInfo()->logLevel(), 0);
  EXPECT_EQ(store->logCtrlInfo()->endTime(), std::nullopt);
  EXPECT_EQ(store->logUploadList(), std::nullopt);
  // Nothing is stored until asked.
  EXPECT_EQ(CacheTable::sharedInstance()->getCommonParm(), nullptr);
}

TEST_F(DataStoreTest, GettersOfUnsetFields) {
  // Registers the record classes before the archive round trips below decode a CommonParameter.
  CacheTable::registerRecordClasses();
  CommonParameter p;
  // Reading an unset field has three behaviours. maxPacketSize answers its fallback without
  // storing it. logCacheTime stores the 7 it answers. connectTimeout has no fallback and answers
  // 0.
  EXPECT_EQ(p.maxPacketSize(), 5242880);
  EXPECT_EQ(p.rawValue(CommonParameter::kMaxPacketSize), 0);  // not written back
  EXPECT_EQ(p.logCacheTime(), 7);
  EXPECT_EQ(p.rawValue(CommonParameter::kLogCacheTime), 7);  // written back
  EXPECT_EQ(p.connectTimeout(), 0);                          // plain

  // Archiving a fresh object goes through the getters, so the decoded copy holds 5242880 as a real
  // stored value.
  auto decoded = platform::KeyedUnarchiver::unarchiveObjectOfClass<CommonParameter>(
      platform::KeyedArchiver::archivedData(std::make_shared<CommonParameter>()));
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->rawValue(CommonParameter::kMaxPacketSize), 5242880);  // encoded through the getter

  // Decoding the raw archive keeps -3 and 0 as stored; the getters then answer their fallbacks 20
  // and 5242880 in their place.
  auto raw = platform::KeyedUnarchiver::unarchiveObjectOfClass<CommonParameter>(
      platform::KeyedArchiver::archivedData(std::make_shared<RawParameter>()));
  ASSERT_TRUE(raw);
  EXPECT_EQ(raw->DNSTimeout(), 20);
  EXPECT_EQ(raw->maxPacketSize(), 5242880);
}

TEST_F(DataStoreTest, DataToCacheStoresEverythingButTheDeviceInfo) {
  auto store = DataStore::sharedInstance();
  store->setAppInfo(std::make_shared<AppInfo>(1000005, "Twynhome", "1.0", "xua"));
  store->setDeviceToken("tok");
  store->setDeviceInfo("model=x");
  store->commonParm()->setHeartbeatTime(30);
  // The uid is a one-byte Data holding 7.
  store->updateUID(platform::Data{7});
  // Everything set above must reach the table here, because both singletons are reset next and the
  // new store reloads from what was cached.
  store->dataToCache();

  DataStore::resetForTesting();
  CacheTable::resetForTesting();
  auto again = DataStore::sharedInstance();
  EXPECT_EQ(again->appInfo()->appId(), 1000005);
  EXPECT_EQ(again->deviceToken(), "tok");
  // The device info is the only value set above that does not survive the reload.
  EXPECT_EQ(again->deviceInfo(), std::nullopt);
  EXPECT_EQ(again->commonParm()->heartbeatTime(), 30);
  EXPECT_EQ(again->uid(), (platform::Data{7}));
  EXPECT_FALSE(again->isAppBackground());
}

// These two setters write to the CacheTable at once, without dataToCache, and the store's getters
// answer the same values.
TEST_F(DataStoreTest, PushTimeAndCookieGoThroughTheTable) {
  auto store = DataStore::sharedInstance();
  store->setPushTime(42);
  store->setConfigCookie("k=v");
  EXPECT_EQ(CacheTable::sharedInstance()->getPushTime(), 42u);
  EXPECT_EQ(CacheTable::sharedInstance()->getConfigCookie(), "k=v");
  EXPECT_EQ(store->pushTime(), 42u);
  EXPECT_EQ(store->configCookie(), "k=v");
}

TEST_F(DataStoreTest, UploadOrdersKeepOneEntryPerTime) {
  auto store = DataStore::sharedInstance();
  store->updateLogUploadInfo(order(1, 10), false);
  store->updateLogUploadInfo(order(2, 20), false);
  store->updateLogUploadInfo(order(3, 30), false);
  // Trace of the times: 1, 2, 3, then 2 again gives 1, 3, 2. The old time-2 entry is removed and
  // the new one is appended with port 21.
  store->updateLogUploadInfo(order(2, 21), false);  // replaces the middle entry, now last
  auto list = *store->logUploadList();
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0]->time(), 1);
  EXPECT_EQ(list[1]->time(), 3);
  EXPECT_EQ(list[2]->time(), 2);
  EXPECT_EQ(list[2]->port(), 21);
  EXPECT_EQ(CacheTable::sharedInstance()->getLogUploadList()->size(), 3u);

  // With true the matching entry is removed, here time 1. Both the store's list and the table's
  // copy drop to two entries, and each change is logged.
  store->updateLogUploadInfo(list[0], true);
  EXPECT_EQ(store->logUploadList()->size(), 2u);
  EXPECT_EQ(CacheTable::sharedInstance()->getLogUploadList()->size(), 2u);
  std::string log = loggedText();
  EXPECT_NE(log.find("|add one log upload\n"), std::string::npos);
  EXPECT_NE(log.find("|remove one log upload\n"), std::string::npos);
}

TEST_F(DataStoreTest, RemovingWithoutAListChangesNothing) {
  auto store = DataStore::sharedInstance();
  // Removing from a list that was never set leaves it unset and only logs that it is empty.
  store->updateLogUploadInfo(order(1, 10), true);
  EXPECT_EQ(store->logUploadList(), std::nullopt);
  EXPECT_NE(loggedText().find("|Log upload list is empty.\n"), std::string::npos);

  // An empty list is not the same as no list. Removing from it keeps it empty, and the table then
  // holds an empty list rather than none.
  store->setLogUploadList(LogUploadList{});
  store->updateLogUploadInfo(order(1, 10), true);
  EXPECT_TRUE(store->logUploadList()->empty());
  auto stored = CacheTable::sharedInstance()->getLogUploadList();
  ASSERT_TRUE(stored);
  EXPECT_TRUE(stored->empty());
}

TEST_F(DataStoreTest, CurrentUinComesFromTheLoginBridge) {
  // Without a provider the current uin is 0. The provider is static, so it applies to the shared
  // instance already made.
  EXPECT_EQ(DataStore::sharedInstance()->getCurUin(), 0u);
  DataStore::setCurrentUinProvider([] { return uint64_t{12345}; });
  EXPECT_EQ(DataStore::sharedInstance()->getCurUin(), 12345u);
}

}  // namespace
