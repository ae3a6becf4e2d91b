/*
 * Checks the cache table through its shared instance: the values it answers when nothing is
 * stored, that every kind of record reads back after relaunch rebuilds the instance from its file,
 * the file's permissions, logging of a failed write, key removal, lists and counts at their edges,
 * the rules for Wi-Fi entries, the last-update time stamps, recovery from a damaged file and the
 * naming of latest-address keys. The table writes its file through OrvoStoreWriter off the calling
 * thread, so tests that look at the file wait for queued writes first. TestIpModel implements
 * LatestIpModel and is registered for archiving so the table can decode it.
 */
#include <gtest/gtest.h>

#include "KynSDK/Common/tests/KynTestSupport.h"
#include "KynSDK/Configuration/AppInfo.h"
#include "KynSDK/Configuration/CacheTable.h"
#include "KynSDK/Configuration/CommonParameter.h"
#include "KynSDK/Configuration/LatestIpModel.h"
#include "KynSDK/Configuration/LogCtrlInfo.h"
#include "KynSDK/Configuration/LogUploadInfo.h"
#include "KynSDK/extern/OrvoSDK/Util/OrvoStoreWriter.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "platform/foundation/Sandbox.h"

namespace {

// The address strategy's model, as far as the table sees it.
class TestIpModel : public LatestIpModel {
 public:
  // Builds a model from its protocol (0 TCP, other HTTP), apn code, optional Wi-Fi bssid and
  // address.
  TestIpModel(int32_t protocol, int32_t apn, std::optional<std::string> bssid, std::string ip)
      : protocol_(protocol), apn_(apn), bssid_(std::move(bssid)), ip_(std::move(ip)) {}
  // Unarchiving constructor; it reads the keys encodeWithCoder writes, and a missing "ip" becomes
  // an empty address.
  explicit TestIpModel(platform::KeyedUnarchiver& c)
      : protocol_(c.decodeInt32ForKey("protocol")),
        apn_(c.decodeInt32ForKey("apnUse")),
        bssid_(c.decodeStringForKey("apnInfo")),
        ip_(c.decodeStringForKey("ip").value_or("")) {}
  int32_t protocol() const override { return protocol_; }
  int32_t apnUse() const override { return apn_; }
  std::optional<std::string> apnInfo() const override { return bssid_; }
  const std::string& ip() const { return ip_; }
  std::string className() const override { return "TestIpModel"; }
  void encodeWithCoder(platform::KeyedArchiver& c) const override {
    c.encodeInt32(protocol_, "protocol");
    c.encodeInt32(apn_, "apnUse");
    // The bssid is written only when present, so an entry made without one decodes with none.
    if (bssid_) c.encodeString(*bssid_, "apnInfo");
    c.encodeString(ip_, "ip");
  }

 private:
  int32_t protocol_, apn_;
  std::optional<std::string> bssid_;
  std::string ip_;
};

class CacheTableTest : public KynTest {
 protected:
  // Registers the class under the name className returns, so unarchiving the table's
  // latest-address entries can rebuild TestIpModel objects.
  void SetUp() override { platform::registerCodingClass<TestIpModel>("TestIpModel"); }
  // The table as the next launch sees it.
  static std::shared_ptr<CacheTable> relaunch() {
    // Drops the shared instance so the next sharedInstance call loads the table again from its
    // file, as a new launch would.
    CacheTable::resetForTesting();
    return CacheTable::sharedInstance();
  }
};

TEST_F(CacheTableTest, FreshInstallAnswersTheValuesForAbsence) {
  auto t = CacheTable::sharedInstance();
  EXPECT_EQ(t->getDetectIpList(), std::nullopt);
  // With no stored port list the table answers the built-in four ports; the CDN list falls back to
  // port 80 alone.
  EXPECT_EQ(t->getPortList(), (std::vector<int32_t>{80, 443, 8080, 14000}));
  EXPECT_EQ(t->getCDNPortList(), (std::vector<int32_t>{80}));
  auto installed = t->getInstalledIpList();
  // The built-in backup servers come in apn order 2, 1, 3, each with port 0, cookie 5 and an empty
  // remark.
  ASSERT_EQ(installed.size(), 3u);
  EXPECT_EQ(installed[0]->apn(), 2);
  EXPECT_EQ(installed[1]->apn(), 1);
  EXPECT_EQ(installed[2]->apn(), 3);
  for (const auto& ip : installed) {
    EXPECT_EQ(ip->port(), 0);
    EXPECT_EQ(ip->cookie(), 5);
    EXPECT_EQ(ip->remark(), "");
  }
  ASSERT_EQ(t->getBackupRptIpList().size(), 1u);
  EXPECT_EQ(t->getBackupRptIpList()[0]->apn(), 1);
  ASSERT_EQ(t->getBackupPicRptIpList().size(), 2u);
  EXPECT_EQ(t->getBackupPicRptIpList()[1]->apn(), 3);
  // Defaults: heartbeat 60, flag -1, test address off, push time 0 and two parallel connections
  // for both TCP and HTTP.
  EXPECT_EQ(t->getHeartBeatInterval(), 60);
  EXPECT_EQ(t->getRvfKynFlag(), -1);
  EXPECT_FALSE(t->getUseTestIp());
  EXPECT_EQ(t->getPushTime(), 0u);
  EXPECT_EQ(t->getTCPParallelConnCount(), 2);
  EXPECT_EQ(t->getHTTPParallelConnCount(), 2);
  EXPECT_EQ(t->getAppInfo(), nullptr);
  EXPECT_EQ(t->getCommonParm(), nullptr);
  EXPECT_EQ(t->getConfigCookie(), std::nullopt);
  // Reading defaults alone does not create the data file.
  EXPECT_FALSE(platform::FileManager::fileExists(CacheTable::dataFilePath()));
}

TEST_F(CacheTableTest, EveryRecordKindSurvivesARelaunch) {
  auto t = CacheTable::sharedInstance();
  t->setOptimumIpList(IpInfoList{std::make_shared<IpInfo>(1, "10.0.0.1", 8080, "opt", 1)});
  t->setDetectIpList(IpInfoList{std::make_shared<IpInfo>(4, "10.0.0.2", 80, "", 1)});
  t->setInstalledIpList(IpInfoList{std::make_shared<IpInfo>(3, "10.0.0.3", 0, "", 5)});
  t->setAppInfo(std::make_shared<AppInfo>(1000005, "Twynhome", "1.0", "V1_IPH", "r9"));
  t->setLogCtrlInfo(std::make_shared<LogCtrlInfo>(2, platform::Date(1234.5)));
  auto upload = std::make_shared<LogUploadInfo>();
  upload->setTime(77);
  upload->setIp("10.1.1.1");
  upload->setPort(8000);
  upload->setPriority(1);
  upload->setReportBeginTime(100);
  upload->setReportEndTime(200);
  upload->setReportLogLevel(3);
  upload->setMaxLogLines(9);
  t->setLogUploadList(LogUploadList{upload});
  auto parm = std::make_shared<CommonParameter>();
  parm->setHeartbeatTime(99);
  t->setCommonParm(parm);
  t->setUid(platform::Data{1, 2, 3});
  t->setDeviceToken("token");
  t->setConfigCookie("cookie=1");
  t->setPortList({80, 0, 443});
  // A value near the top of the unsigned 32-bit range checks that the push time is stored without
  // losing bits.
  t->setPushTime(0xFFFFFFF0u);
  // Written through setMsgKynFlag and read back below through getRvfKynFlag, so both reach the
  // same stored value.
  t->setMsgKynFlag(5);
  t->setTCPParallelConnCount(4);
  t->setUseTestIp(true);
  // Two latest-address entries under different keys: TCP on apn 1 with no bssid, and HTTP on apn 4
  // (Wi-Fi) with bssid "bssid-a".
  t->setLatestAvailableIp(std::make_shared<TestIpModel>(0, 1, std::nullopt, "1.1.1.1"));
  t->setLatestAvailableIp(std::make_shared<TestIpModel>(1, 4, "bssid-a", "2.2.2.2"));
  // Port given as a Value; it is read back below as a one-element port list for apn 4 and that
  // bssid.
  t->setWifiOptimumIP("3.3.3.3", platform::Value(8080), "bssid-a");
  t->setWifiCarrierType("bssid-a", "ChinaMobile");
  t->setDataForKey("b2", platform::Value::emptyDictionary());

  // Everything below is read from the file written above, not from memory.
  t = relaunch();
  ASSERT_EQ(t->getOptimumIpList()->size(), 1u);
  auto opt = t->getOptimumIpList()->at(0);
  EXPECT_EQ(opt->ip(), "10.0.0.1");
  EXPECT_EQ(opt->port(), 8080);
  EXPECT_EQ(opt->apn(), 1);
  EXPECT_EQ(opt->remark(), "opt");
  EXPECT_EQ(opt->cookie(), 1);
  EXPECT_EQ(t->getDetectIpList()->at(0)->ip(), "10.0.0.2");
  EXPECT_EQ(t->getInstalledIpList().at(0)->ip(), "10.0.0.3");
  auto app = t->getAppInfo();
  ASSERT_TRUE(app);
  EXPECT_EQ(app->appId(), 1000005);
  EXPECT_EQ(app->xua(), "V1_IPH");
  EXPECT_EQ(app->releaseVersion(), "r9");
  EXPECT_EQ(t->getLogCtrlInfo()->logLevel(), 2);
  EXPECT_EQ(t->getLogCtrlInfo()->endTime(), platform::Date(1234.5));
  auto list = t->getLogUploadList();
  ASSERT_TRUE(list && list->size() == 1);
  EXPECT_EQ((*list)[0]->time(), 77);
  EXPECT_EQ((*list)[0]->ip(), "10.1.1.1");
  EXPECT_EQ((*list)[0]->port(), 8000);
  EXPECT_EQ((*list)[0]->priority(), 1);
  EXPECT_EQ((*list)[0]->reportEndTime(), 200);
  EXPECT_EQ((*list)[0]->maxLogLines(), 9);
  EXPECT_EQ(t->getCommonParm()->heartbeatTime(), 99);
  EXPECT_EQ(t->getUid(), (platform::Data{1, 2, 3}));
  EXPECT_EQ(t->getDeviceToken(), "token");
  EXPECT_EQ(t->getConfigCookie(), "cookie=1");
  EXPECT_EQ(t->getPortList(), (std::vector<int32_t>{80, 0, 443}));
  EXPECT_EQ(t->getPushTime(), 0xFFFFFFF0u);
  EXPECT_EQ(t->getRvfKynFlag(), 5);
  EXPECT_EQ(t->getTCPParallelConnCount(), 4);
  EXPECT_TRUE(t->getUseTestIp());
  // The lookup is keyed by protocol and apn, plus the bssid on Wi-Fi; the returned object is
  // decoded back into its own TestIpModel class.
  auto tcp = std::dynamic_pointer_cast<TestIpModel>(t->getLatestAvailableIp(0, 1, std::nullopt));
  ASSERT_TRUE(tcp);
  EXPECT_EQ(tcp->ip(), "1.1.1.1");
  auto wifi = std::dynamic_pointer_cast<TestIpModel>(t->getLatestAvailableIp(1, 4, "bssid-a"));
  ASSERT_TRUE(wifi);
  EXPECT_EQ(wifi->ip(), "2.2.2.2");
  // Same protocol and apn but a different bssid finds nothing, so a Wi-Fi entry belongs to one
  // access point.
  EXPECT_EQ(t->getLatestAvailableIp(1, 4, "bssid-b"), nullptr);
  EXPECT_EQ(t->getWifiOptimumIp(4, "bssid-a"), "3.3.3.3");
  EXPECT_EQ(t->getWifiOptimumPort(4, "bssid-a"), (std::vector<int32_t>{8080}));
  // The Wi-Fi optimal address is answered only for apn 4; apn 1 gets none even with a matching
  // bssid.
  EXPECT_EQ(t->getWifiOptimumIp(1, "bssid-a"), std::nullopt);
  EXPECT_EQ(t->getWifiCarrierType("bssid-a"), "ChinaMobile");
  EXPECT_TRUE(t->dataForKey("b2").isDictionary());
}

TEST_F(CacheTableTest, TheFileIsTheOwnersOnly) {
  auto t = CacheTable::sharedInstance();
  platform::Value b2 = platform::Value::emptyDictionary();
  b2.set("b2", platform::Value(platform::Data{9, 9, 9}));
  t->setDataForKey("b2", b2);
  // The file is written on the writer's thread, so its attributes are only settled after the
  // queued writes finish.
  OrvoStoreWriter::shared().waitForWrites();  // the table is written off the asking thread
  auto attributes = platform::FileManager::attributesOfItem(CacheTable::dataFilePath());
  ASSERT_TRUE(attributes);
  // Only the owner may read and write the file; group and other bits are all clear.
  EXPECT_EQ(attributes->permissions & 0777, 0600u);
}

// A table that cannot be written (its file's name taken by a folder) is told in the network
// service's own log, whichever thread writes the file; the values stay in memory.
TEST_F(CacheTableTest, AFailedWriteIsToldInTheServicesLog) {
  // A folder made at the file's path makes every write of the table fail.
  ASSERT_TRUE(platform::FileManager::createDirectory(CacheTable::dataFilePath() + "/taken", true));
  auto t = CacheTable::sharedInstance();
  t->setConfigCookie("c");
  OrvoStoreWriter::shared().waitForWrites();
  EXPECT_NE(loggedText().find("cache data not written"), std::string::npos);
  // After the failed write the value is still answered from memory.
  EXPECT_EQ(t->getConfigCookie(), "c");
}

// The memory of sealed units an earlier version kept in the library folder is removed at start.
TEST_F(CacheTableTest, AnEarlierVersionsMemoryOfUnitsIsRemovedAtStart) {
  const std::string path = platform::Sandbox::libraryPath() + "/kyn_taken_units";
  // Plants a 64-byte file at that path; the restart below, once its queued writes finish, must
  // have removed it.
  ASSERT_TRUE(platform::FileManager::writeAtomically(path, platform::Data(64, 7)));
  relaunch();
  OrvoStoreWriter::shared().waitForWrites();
  EXPECT_FALSE(platform::FileManager::fileExists(path));
}

TEST_F(CacheTableTest, RemovingAKeyPersists) {
  auto t = CacheTable::sharedInstance();
  t->setDeviceToken("token");
  t->setConfigCookie("c");
  // Removal by raw key name takes out one entry and leaves the others, and the removal itself
  // reaches the file.
  t->removeDataForKey("DeviceToken");
  t = relaunch();
  EXPECT_EQ(t->getDeviceToken(), std::nullopt);
  EXPECT_EQ(t->getConfigCookie(), "c");
  t->setConfigCookie(std::nullopt);  // a typed setter given none removes too
  EXPECT_EQ(relaunch()->getConfigCookie(), std::nullopt);
}

TEST_F(CacheTableTest, ListsAndCountsAtTheirEdges) {
  auto t = CacheTable::sharedInstance();
  // Storing an empty port list removes the key, so reads fall back to the four built-in ports.
  t->setPortList({8000});
  t->setPortList({});
  EXPECT_TRUE(t->dataForKey("PortList").isNull());
  EXPECT_EQ(t->getPortList(), (std::vector<int32_t>{80, 443, 8080, 14000}));

  // An empty list is stored and answered as empty, while none removes the key and brings back the
  // three built-in servers.
  t->setInstalledIpList(IpInfoList{});
  EXPECT_TRUE(t->getInstalledIpList().empty());
  t->setInstalledIpList(std::nullopt);
  EXPECT_EQ(t->getInstalledIpList().size(), 3u);

  // A count of 0 is ignored, keeping 3.
  t->setTCPParallelConnCount(3);
  t->setTCPParallelConnCount(0);
  EXPECT_EQ(t->getTCPParallelConnCount(), 3);
  // A negative count written straight under the raw key is not answered; the read falls back to
  // the default 2.
  t->setDataForKey("HTTPParallelConnCount", platform::Value(-1));
  EXPECT_EQ(t->getHTTPParallelConnCount(), 2);
}

TEST_F(CacheTableTest, WifiEntriesNeedAnAddressAPortOf80AndABssid) {
  auto t = CacheTable::sharedInstance();
  // Nothing stored for TCP on Wi-Fi yet.
  EXPECT_EQ(t->getLatestAvailableIp(0, 4, std::nullopt), nullptr);
  // A Wi-Fi entry with no bssid is not stored, so the raw entry for TCP on apn 4 stays null.
  t->setLatestAvailableIp(std::make_shared<TestIpModel>(0, 4, std::nullopt, "1.1.1.1"));
  EXPECT_TRUE(t->getLatestAvailableDict(0, 4).isNull());

  // Port 79, an empty address and an empty bssid are each refused, so neither the address key nor
  // the port key is written.
  t->setWifiOptimumIP("1.2.3.4", platform::Value(79), "b");
  t->setWifiOptimumIP("", platform::Value(80), "b");
  t->setWifiOptimumIP("1.2.3.4", platform::Value(80), std::string());
  EXPECT_TRUE(t->dataForKey("WifiOptimalIP").isNull());
  EXPECT_TRUE(t->dataForKey("WifiOptimalPort").isNull());
  t->setWifiOptimumIP("1.2.3.4", platform::Value(80), "b");
  EXPECT_EQ(t->getWifiOptimumIp(4, "b"), "1.2.3.4");
  EXPECT_EQ(t->getWifiOptimumPort(4, "b"), (std::vector<int32_t>{80}));
  // An empty bssid is refused for the carrier type too, and the refusal is logged.
  t->setWifiCarrierType("", "x");
  EXPECT_EQ(t->getWifiCarrierType(""), std::nullopt);

  // Each refusal and the accepted call leave a log line in the fixed forms checked below.
  std::string log = loggedText();
  EXPECT_NE(log.find("|setWifiOptimumIP: ip or port data error. ip = 1.2.3.4, port = 79\n"), std::string::npos);
  EXPECT_NE(log.find("|setWifiOptimumIP: current wifi bssid is empty\n"), std::string::npos);
  EXPECT_NE(log.find("|setWifiOptimumIP ip 1.2.3.4, port 80, bssid b\n"), std::string::npos);
  EXPECT_NE(log.find("|setWifiCarrierType, bssid() or carrier(x) invalid \n"), std::string::npos);
}

TEST_F(CacheTableTest, LastIpTimeStoresNowForANewKey) {
  // The clock is manual, so time only moves when advanced.
  platform::ManualClockScope clock;
  auto t = CacheTable::sharedInstance();
  // Asking for an unknown key answers the current time and stores it under that key.
  double first = t->getLastIpTime("lastIpUpdateTime_b");
  EXPECT_DOUBLE_EQ(first, platform::Clock::timeIntervalSinceReferenceDate());
  clock->advanceSeconds(100);
  // 100 seconds later the same key still answers the stored first time.
  EXPECT_DOUBLE_EQ(t->getLastIpTime("lastIpUpdateTime_b"), first);
  // An empty key answers the current time, first + 100, not the first stored time.
  EXPECT_DOUBLE_EQ(t->getLastIpTime(""), first + 100);
  // Sets the key to the current time, first + 100, which survives a relaunch.
  t->updateLastIpTime("lastIpUpdateTime_b");
  EXPECT_DOUBLE_EQ(relaunch()->getLastIpTime("lastIpUpdateTime_b"), first + 100);
}

TEST_F(CacheTableTest, ADamagedFileIsReplaced) {
  std::string path = CacheTable::dataFilePath();
  // A file that cannot be read as the table's archive.
  ASSERT_TRUE(platform::FileManager::writeAtomically(path, platform::dataFromString("TWKA garbage")));
  auto t = CacheTable::sharedInstance();
  // Loading deletes the damaged file and starts from defaults, four ports here; new writes then
  // persist normally.
  EXPECT_FALSE(platform::FileManager::fileExists(path));
  EXPECT_EQ(t->getPortList().size(), 4u);
  t->setDeviceToken("fresh");
  EXPECT_EQ(relaunch()->getDeviceToken(), "fresh");
}

TEST_F(CacheTableTest, LatestKeys) {
  // Protocol 0 maps to "tcp" and every other protocol, 7 included, to "http"; the apn code is
  // appended as written.
  EXPECT_EQ(CacheTable::getLatestKey(0, 1), "LatestIP_tcp_1");
  EXPECT_EQ(CacheTable::getLatestKey(1, 4), "LatestIP_http_4");
  EXPECT_EQ(CacheTable::getLatestKey(7, 0), "LatestIP_http_0");
}

}  // namespace
