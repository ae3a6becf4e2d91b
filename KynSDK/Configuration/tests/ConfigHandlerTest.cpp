/*
 * Drives ConfigHandler's shared instance with configuration maps built from KynConfigPayload and
 * checks where each part lands: settings in DataStore's common parameters and the cache table,
 * port and parallel-count settings in the cache table and IpInfoMgr, server lists in the cache
 * table, the Wi-Fi optimal server under the current bssid, and the map itself, handed to the
 * delegate on the main thread. It also checks the decimal and comma-list parsers, empty and
 * damaged maps, and how requests, success and timeout set hadGetConfig.
 */
#include <gtest/gtest.h>

#include <atomic>

#include "KynSDK/Common/tests/KynTestSupport.h"
#include "KynSDK/Configuration/CacheTable.h"
#include "KynSDK/Configuration/CommonParameter.h"
#include "KynSDK/Configuration/ConfigHandler.h"
#include "KynSDK/Configuration/DataStore.h"
#include "KynSDK/Configuration/IpInfoMgr.h"
#include "devserver/KynConfigPayload.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Thread.h"

namespace {

// The map as the configuration request hands it over.
platform::Value configMap(const KynConfigPayload& payload, std::optional<std::string> cookie = std::nullopt) {
  // Each payload entry becomes a byte value under its key; the cookie, when given, is added as
  // text under "cookies".
  platform::Value map = platform::Value::emptyDictionary();
  for (const auto& [key, bytes] : payload.map()) map.set(key, platform::Value(bytes));
  if (cookie) map.set("cookies", *cookie);
  return map;
}

// Records the last map received, whether it arrived on the main thread, and how many calls came.
class ConfigHandlerRecordingDelegate : public KynConfigDelegate {
 public:
  void didGetConfigSuccess(const platform::Value& config) override {
    received = config;
    onMain = platform::RunLoop::isMainThread();
    ++calls;
  }
  platform::Value received;
  bool onMain = false;
  // Atomic because the count is read while the main loop runs the delegate's calls.
  std::atomic<int> calls{0};
};

class ConfigHandlerTest : public KynTest {};

TEST_F(ConfigHandlerTest, OneSettingAppliedTheOthersLogged) {
  // Only MaxPacketSize is set; "4" is taken as megabytes, 4 × 1048576 = 4194304.
  ConfigHandler::sharedInstance()->getConfigSuccess(0, configMap(KynConfigPayload().setting("MaxPacketSize", "4")));
  EXPECT_EQ(DataStore::sharedInstance()->commonParm()->maxPacketSize(), 4194304);
  auto stored = CacheTable::sharedInstance()->getCommonParm();
  // The whole common parameter object reaches the cache table, not only the changed field.
  ASSERT_TRUE(stored);  // the whole store reached the cache table
  EXPECT_EQ(stored->maxPacketSize(), 4194304);
  std::string log = loggedText();
  size_t failures = 0;
  // Counts each logged failure; every missing setting logs its own line.
  for (size_t at = log.find("Setting config parse failed, exception=[UniAttribute not found key:");
       at != std::string::npos; at = log.find("Setting config parse failed", at + 1))
    ++failures;
  // 25 failures: every read setting except MaxPacketSize was missing from the map.
  EXPECT_EQ(failures, 25u);
  EXPECT_TRUE(ConfigHandler::sharedInstance()->hadGetConfig());
  // The settings are read in their fixed order.
  const char* order[] = {"ConnectionCount",
                         "ConnectTimeout",
                         "SendTimeout",
                         "RecvTimeout",
                         "HeartbeatTime",
                         "RequestTimeout",
                         "MaxLogFileSize",
                         "LogCacheTime",
                         "AccReportCount",
                         "AccReportSamples",
                         "AccReportInterval",
                         "DNSTimeout",
                         "HandshakeTimeout",
                         "HeartbeatTimeout",
                         "TimeoutRetryThreshold",
                         "AccPort",
                         "CdnPort",
                         "TcpParallelConnCount",
                         "HttpParallelConnCount",
                         "UpdateOptimumIpInterval",
                         "NoneTcpRetryInterval",
                         "KynDiagnosisSamples",
                         "TestSpeedConnTime",
                         "TestSpeedReqTimeOut",
                         "OpenSessionTimeCost"};
  // Each name must be found after the previous one, so the log proves the settings are read in
  // this order.
  size_t at = 0;
  for (const char* name : order) {
    size_t next = log.find(std::string("not found key:") + name + ",", at);
    ASSERT_NE(next, std::string::npos) << name;
    at = next;
  }
}

TEST_F(ConfigHandlerTest, TheTwentySixSettings) {
  // Stored first so the 0 given below can be seen not to replace it.
  CacheTable::sharedInstance()->setTCPParallelConnCount(3);
  KynConfigPayload payload;
  const std::pair<const char*, int> numbers[] = {
      {"ConnectionCount", 2},       {"ConnectTimeout", 11},
      {"SendTimeout", 12},          {"RecvTimeout", 13},
      {"HeartbeatTime", 240},       {"RequestTimeout", 45},
      {"MaxLogFileSize", 3},        {"LogCacheTime", 5},
      {"AccReportCount", 30},       {"AccReportSamples", 10},
      {"AccReportInterval", 300},   {"DNSTimeout", 9},
      {"HandshakeTimeout", 8},      {"HeartbeatTimeout", 7},
      {"TimeoutRetryThreshold", 4}, {"UpdateOptimumIpInterval", 24},
      {"NoneTcpRetryInterval", 2},  {"KynDiagnosisSamples", 50},
      {"TestSpeedConnTime", 6},     {"TestSpeedReqTimeOut", 16},
      {"OpenSessionTimeCost", 17},
  };
  for (const auto& [name, value] : numbers) payload.setting(name, std::to_string(value));
  // "  +2mb" parses past spaces and the sign to 2 megabytes, 2097152; "80,,443," gives 80, 0 and
  // 443.
  payload.setting("MaxPacketSize", "  +2mb")
      .setting("AccPort", "80,,443,")
      .setting("CdnPort", "8080")
      .setting("TcpParallelConnCount", "0")
      .setting("HttpParallelConnCount", "5");
  ConfigHandler::sharedInstance()->getConfigSuccess(0, configMap(payload));

  auto p = DataStore::sharedInstance()->commonParm();
  EXPECT_EQ(p->connectionCount(), 2);
  EXPECT_EQ(p->connectTimeout(), 11);
  EXPECT_EQ(p->sendTimeout(), 12);
  EXPECT_EQ(p->recvTimeout(), 13);
  EXPECT_EQ(p->heartbeatTime(), 240);
  EXPECT_EQ(p->requestTimeout(), 45);
  EXPECT_EQ(p->maxPacketSize(), 2 * 1048576);
  EXPECT_EQ(p->maxLogFileSize(), 3);
  EXPECT_EQ(p->logCacheTime(), 5);
  EXPECT_EQ(p->accReportCount(), 30);
  EXPECT_EQ(p->accReportSamples(), 10);
  EXPECT_EQ(p->accReportInterval(), 300);
  EXPECT_EQ(p->DNSTimeout(), 9);
  EXPECT_EQ(p->handshakeTimeout(), 8);
  EXPECT_EQ(p->heartbeatTimeout(), 7);
  EXPECT_EQ(p->timeoutRetryThreshold(), 4);
  // UpdateOptimumIpInterval lands in updateLastIpInterval, and KynDiagnosisSamples below in
  // reportSessoinFailSamples.
  EXPECT_EQ(p->updateLastIpInterval(), 24);
  EXPECT_EQ(p->noneTcpLastInterval(), 2);
  EXPECT_EQ(p->reportSessoinFailSamples(), 50);
  EXPECT_EQ(p->testSpeedConnTimeout(), 6);
  EXPECT_EQ(p->testSpeedReqTimeout(), 16);
  EXPECT_EQ(p->openSessionTimeCost(), 17);
  auto table = CacheTable::sharedInstance();
  EXPECT_EQ(table->getPortList(), (std::vector<int32_t>{80, 0, 443}));
  // The port list goes both to the cache table and to the in-memory list of IpInfoMgr.
  EXPECT_EQ(IpInfoMgr::sharedInstance()->portList(), (std::vector<int32_t>{80, 0, 443}));
  EXPECT_EQ(table->getCDNPortList(), (std::vector<int32_t>{8080}));
  // A parallel count of 0 is not applied, while 5 for HTTP is.
  EXPECT_EQ(table->getTCPParallelConnCount(), 3);  // 0 leaves it unchanged
  EXPECT_EQ(table->getHTTPParallelConnCount(), 5);
  EXPECT_EQ(table->getCommonParm()->heartbeatTime(), 240);
  std::string log = loggedText();
  // Both port lists are logged in parentheses with comma-and-space separators.
  EXPECT_NE(log.find("|port list from server : (80, 0, 443)\n"), std::string::npos);
  EXPECT_NE(log.find("|CDN port list from server : (8080)\n"), std::string::npos);
}

TEST_F(ConfigHandlerTest, DecimalTextsAndCommaLists) {
  // Leading spaces and a sign are read, digits stop at the first other character, text with no
  // digits gives 0, and values past the int32 range clamp to INT32_MAX.
  EXPECT_EQ(ConfigHandler::intValue("42"), 42);
  EXPECT_EQ(ConfigHandler::intValue(" -7x"), -7);
  EXPECT_EQ(ConfigHandler::intValue("abc"), 0);
  EXPECT_EQ(ConfigHandler::intValue(""), 0);
  EXPECT_EQ(ConfigHandler::intValue("99999999999"), INT32_MAX);
  // An empty piece between commas counts as 0, an empty piece after the last comma is dropped, so
  // "," gives one 0 and "" gives nothing.
  EXPECT_EQ(ConfigHandler::commaList("80,,443,"), (std::vector<int32_t>{80, 0, 443}));
  EXPECT_EQ(ConfigHandler::commaList(""), (std::vector<int32_t>{}));
  EXPECT_EQ(ConfigHandler::commaList(","), (std::vector<int32_t>{0}));
  EXPECT_EQ(ConfigHandler::commaList("1,2"), (std::vector<int32_t>{1, 2}));
}

TEST_F(ConfigHandlerTest, ServerListsGoToTheAddressBook) {
  auto table = CacheTable::sharedInstance();
  // Stored first so its removal by the array-shaped OptimumIP text below can be seen.
  table->setOptimumIpList(IpInfoList{std::make_shared<IpInfo>(1, "9.9.9.9", 80, "", 1)});
  KynConfigPayload payload;
  payload.serverList("Speed4Test", {{"10.0.0.1", 8080, 4, "detecting"}, {"10.0.0.2", 80, 1, "x"}})
      .serverList("BackupReportServer", {{"10.0.0.3", 0, 1, ""}})
      .serverListText("OptimumIP", "[{\"ip\": \"1.1.1.1\"}]")  // an array, not an object
      .serverListText("BackupPicReportServer", "{\"a\": [5, {\"ip\": \"10.0.0.4\", \"port\": \"81\", \"apn\": 3}]}");
  auto handler = ConfigHandler::sharedInstance();
  handler->getConfigSuccess(0, configMap(payload));

  EXPECT_EQ(table->getOptimumIpList(), std::nullopt);  // removed
  auto detect = table->getDetectIpList();
  ASSERT_TRUE(detect && detect->size() == 2);
  EXPECT_EQ((*detect)[0]->ip(), "10.0.0.1");
  EXPECT_EQ((*detect)[0]->port(), 8080);
  EXPECT_EQ((*detect)[0]->apn(), 4);
  // Detect-list entries get cookie 1; report-list entries below get cookie 5.
  EXPECT_EQ((*detect)[0]->cookie(), 1);
  // The handler keeps the speed-test list too, both entries.
  EXPECT_EQ(handler->speedTestServerList().size(), 2u);
  auto report = table->getBackupRptIpList();
  ASSERT_EQ(report.size(), 1u);
  EXPECT_EQ(report[0]->cookie(), 5);
  auto pictures = table->getBackupPicRptIpList();
  ASSERT_EQ(pictures.size(), 1u);  // the element that is not an object is skipped
  EXPECT_EQ(pictures[0]->port(), 81);
  // With no backup server list in the map the table still answers its three built-in servers.
  EXPECT_EQ(table->getInstalledIpList().size(), 3u);  // no "BackupServer": the built-in servers
  EXPECT_EQ(table->getInstalledIpList()[0]->cookie(), 5);
}

TEST_F(ConfigHandlerTest, TheDelegateGetsTheMapOnTheMainThread) {
  auto delegate = std::make_shared<ConfigHandlerRecordingDelegate>();
  auto handler = ConfigHandler::sharedInstance();
  handler->setCfgDelegate(delegate);
  KynConfigPayload payload;
  payload.setting("HeartbeatTime", "100")
      .serverList("OptimumIP", {})
      .wifiOptimalServer("1.2.3.4", "80")
      .entry("PhotoSvrList", platform::dataFromString("app's own"));
  // The map arrives on a thread other than main, as a request's answer does.
  platform::Thread requestThread("RequestThread");
  requestThread.start();
  requestThread.performAndWait([&] { handler->getConfigSuccess(0, configMap(payload, "c=1")); });
  requestThread.stop();
  // The delegate call is queued to the main loop, so nothing has arrived yet.
  EXPECT_EQ(delegate->calls, 0);  // not before the main loop turns
  ASSERT_TRUE(platform::RunLoop::main()->runUntil([&] { return delegate->calls > 0; }));
  EXPECT_TRUE(delegate->onMain);
  const platform::Value& map = delegate->received;
  // The server list entry is taken out of the map before the delegate sees it; the settings, Wi-Fi
  // entry, cookie and the app's own entries are passed on.
  EXPECT_FALSE(map.contains("KYNServerList"));
  EXPECT_TRUE(map.contains("KYNSettting"));
  EXPECT_TRUE(map.contains("WifiOptimalSer"));
  EXPECT_EQ(map["cookies"].string(), "c=1");
  EXPECT_EQ(map["PhotoSvrList"].data(), platform::dataFromString("app's own"));
}

TEST_F(ConfigHandlerTest, WifiOptimalServer) {
  // On the mobile network the Wi-Fi optimal server is refused and nothing is stored.
  platform::Reachability::setNetworkStatus(platform::Reachability::Status::ReachableViaWWAN);
  platform::Reachability::setWifiBSSID("aa:bb");
  auto handler = ConfigHandler::sharedInstance();
  handler->getConfigSuccess(0, configMap(KynConfigPayload().wifiOptimalServer("1.2.3.4", "8080")));
  EXPECT_TRUE(CacheTable::sharedInstance()->dataForKey("WifiOptimalIP").isNull());
  EXPECT_NE(loggedText().find("|processWifiOptimalIp: current apn is not wifi\n"), std::string::npos);

  // On Wi-Fi the address and port are stored under apn 4 and the current bssid "aa:bb".
  platform::Reachability::setNetworkStatus(platform::Reachability::Status::ReachableViaWiFi);
  handler->getConfigSuccess(0, configMap(KynConfigPayload().wifiOptimalServer("1.2.3.4", "8080")));
  EXPECT_EQ(CacheTable::sharedInstance()->getWifiOptimumIp(4, "aa:bb"), "1.2.3.4");
  EXPECT_EQ(CacheTable::sharedInstance()->getWifiOptimumPort(4, "aa:bb"), (std::vector<int32_t>{8080}));
  EXPECT_NE(loggedText().find("|WifiOptimalIp:1.2.3.4 port:8080\n"), std::string::npos);

  // With Wi-Fi up but no bssid known, the entry is refused and logged.
  platform::Reachability::setWifiBSSID(std::nullopt);
  handler->getConfigSuccess(0, configMap(KynConfigPayload().wifiOptimalServer("5.6.7.8", "80")));
  EXPECT_NE(loggedText().find("|processWifiOptimalIp: current wifi bssid is empty\n"), std::string::npos);
}

TEST_F(ConfigHandlerTest, EmptyAndDamagedMaps) {
  auto delegate = std::make_shared<ConfigHandlerRecordingDelegate>();
  auto handler = ConfigHandler::sharedInstance();
  handler->setCfgDelegate(delegate);
  // An empty map neither calls the delegate nor sets hadGetConfig, even after the main loop
  // drains.
  handler->getConfigSuccess(0, platform::Value::emptyDictionary());
  platform::RunLoop::main()->drain();
  EXPECT_EQ(delegate->calls, 0);
  EXPECT_FALSE(handler->hadGetConfig());

  platform::Value map = configMap(KynConfigPayload().setting("HeartbeatTime", "77"));
  // Undecodable server-list and Wi-Fi bytes are logged, and the settings in the same map are still
  // applied.
  map.set("KYNServerList", platform::Value(platform::Data{0xFF, 0x01}));
  map.set("WifiOptimalSer", platform::Value(platform::Data{0x07}));
  handler->getConfigSuccess(0, map);
  EXPECT_EQ(DataStore::sharedInstance()->commonParm()->heartbeatTime(), 77);
  EXPECT_NE(loggedText().find("|decode Kyn SvrList Config error:"), std::string::npos);

  map = platform::Value::emptyDictionary();
  // Undecodable settings bytes leave the earlier heartbeat value of 77 in place.
  map.set("KYNSettting", platform::Value(platform::Data{0x0A}));
  handler->getConfigSuccess(0, map);
  EXPECT_NE(loggedText().find("|decode Kyn Setting Config error:"), std::string::npos);
  EXPECT_EQ(DataStore::sharedInstance()->commonParm()->heartbeatTime(), 77);
}

TEST_F(ConfigHandlerTest, ConfigurationRequests) {
  auto handler = ConfigHandler::sharedInstance();
  handler->getConfigSuccess(0, configMap(KynConfigPayload().setting("HeartbeatTime", "77")));
  EXPECT_TRUE(handler->hadGetConfig());
  // With no request starter set, the request is not sent, yet hadGetConfig is cleared.
  handler->getConfig(1000005, 0, "c");  // no request manager yet
  EXPECT_FALSE(handler->hadGetConfig());

  std::vector<std::tuple<int32_t, int32_t, std::string>> sent;
  // The starter receives the app id, scene and cookie of each request.
  ConfigHandler::setConfigRequestStarter(
      [&](int32_t appId, int32_t scene, const std::string& cookie) { sent.emplace_back(appId, scene, cookie); });
  auto delegate = std::make_shared<ConfigHandlerRecordingDelegate>();
  handler->getConfig(1000005, 2, "cookie", delegate);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0], std::make_tuple(1000005, 2, std::string("cookie")));
  // A delegate given with the request replaces the handler's delegate.
  EXPECT_EQ(handler->cfgDelegate(), delegate);
  handler->getConfigSuccess(0, configMap(KynConfigPayload().setting("HeartbeatTime", "1")));
  // A timeout after the success clears hadGetConfig again.
  handler->getConfigTimeout(0);
  EXPECT_FALSE(handler->hadGetConfig());
}

}  // namespace
