// The address strategy: candidate order, learning from successes per network, redirect checks,
// the debug-only test environment switch.
#include <gtest/gtest.h>

#include "platform/foundation/Carrier.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/Value.h"
#include "platform/testing/TestSupport.h"
#include "upload/KSUploadModule2/Config/KSUploadConfigManager.h"
#include "upload/KSUploadModule2/IP/KSUpIpMgr.h"

using platform::Reachability;

namespace {

// Copies the (protocol, port) pairs of up to `count` entries starting at `from`, stopping at the
// end of the list. For example, a 2-entry list with from 0 and count 5 yields just 2 pairs.
std::vector<std::pair<int, int>> protocolPorts(const std::vector<KSUpIpInfo>& list, size_t from, size_t count) {
  std::vector<std::pair<int, int>> out;
  for (size_t i = from; i < from + count && i < list.size(); ++i) out.emplace_back(list[i].protocol, list[i].port);
  return out;
}

class UploadIpStrategyTest : public ::testing::Test {
 protected:
  // Saves the shared config and installs one optimum record and one backup record with a fixed
  // host name. Clearing `uploadPort` makes the manager use its own port set. Each test then starts
  // on Wi-Fi with BSSID aa:bb and a fresh temp directory.
  void SetUp() override {
    auto& g = KSUploadConfigManager::sharedInstance().appConfig();
    savedSvr = *g.photoSvrListCfg;
    savedCfg = *g.photoUploadCfg;
    g.photoSvrListCfg->optimumIP1 = std::vector<ConfigIpRecord>{{"198.51.100.1", 0, 0, 1}};
    g.photoSvrListCfg->backupIP1 = std::vector<ConfigIpRecord>{{"198.51.100.9", 0, 0, 2}};
    g.photoSvrListCfg->photoURL1 = "pic.upload.test";
    g.photoUploadCfg->uploadPort.clear();
    dir = platform::testing::tempDir().string();
    onWifi("aa:bb");
  }
  // Restores the singleton's config so the edits made in `SetUp` do not leak into other tests.
  void TearDown() override {
    auto& g = KSUploadConfigManager::sharedInstance().appConfig();
    *g.photoSvrListCfg = savedSvr;
    *g.photoUploadCfg = savedCfg;
  }
  void onWifi(std::optional<std::string> bssid) {
    Reachability::setNetworkStatus(Reachability::Status::ReachableViaWiFi);
    Reachability::setWifiBSSID(std::move(bssid));
  }
  void onMobile(const char* mnc) {
    Reachability::setNetworkStatus(Reachability::Status::ReachableViaWWAN);
    platform::Carrier::setMobileCountryCode("460");
    platform::Carrier::setMobileNetworkCode(mnc);
  }
  // The resolver returns `resolved` for any host name; passing `std::nullopt` makes host
  // resolution fail.
  KSUpIpMgr manager(std::optional<std::string> resolved = "10.0.0.7") {
    return KSUpIpMgr(dir, [resolved](const std::string&) { return resolved; });
  }

  PhotoSvrListConfig savedSvr;
  PhotoUploadConfig savedCfg;
  std::string dir;
};

}  // namespace

TEST_F(UploadIpStrategyTest, CandidateOrderOnWifiAndOnMobile) {
  auto mgr = manager();
  mgr.load();
  auto list = mgr.ipList();
  // 16 = 2 groups of the same 8 protocol/port pairs, each group keeping the order below.
  ASSERT_EQ(list.size(), 16u);  // host (8), backup (8); no carrier optimum on Wi-Fi
  const std::vector<std::pair<int, int>> order = {{0, 80}, {0, 443}, {0, 8080}, {0, 14000},
                                                  {1, 80}, {1, 443}, {1, 8080}, {1, 14000}};
  EXPECT_EQ(protocolPorts(list, 0, 8), order);
  EXPECT_EQ(list[0].ip, "10.0.0.7");
  EXPECT_EQ(list[0].ipType, 4);
  EXPECT_EQ(list[0].domain, "pic.upload.test");
  EXPECT_EQ(list[8].ipType, 5);

  // The mobile network code "00" under country code "460" selects the carrier whose optimum record
  // was configured in `SetUp`. That adds a third group of 8 at the head, giving 24.
  onMobile("00");  // carrier 1 has an optimum address
  mgr.load();
  list = mgr.ipList();
  ASSERT_EQ(list.size(), 24u);
  EXPECT_EQ(list[0].ip, "198.51.100.1");
  EXPECT_EQ(list[0].ipType, 1);
  EXPECT_EQ(list[8].ipType, 4);
  EXPECT_EQ(list[16].ip, "198.51.100.9");
}

TEST_F(UploadIpStrategyTest, UnresolvedHostSuccessFillsEverySiblingAndIsRemembered) {
  {
    auto mgr = manager(std::nullopt);
    mgr.load();
    auto list = mgr.ipList();
    ASSERT_TRUE(list[0].ip.empty());
    EXPECT_EQ(list[0].getDomain(), "pic.upload.test");
    // The second `getIp` call hands out index 1, which is protocol 0 on port 443.
    auto second = *mgr.getIp();
    second = *mgr.getIp();
    // Result 2 with a resolved address counts as a success. The entry moves to the head, and its
    // address fills every type-4 entry that lacked one.
    mgr.update(second, 2, "10.0.0.8");
    list = mgr.ipList();
    EXPECT_EQ(list[0].ip, "10.0.0.8");
    EXPECT_EQ(list[0].port, 443);
    EXPECT_EQ(mgr.ipIndex(), 0);
    for (const auto& c : list) {
      if (c.ipType == 4) {
        EXPECT_EQ(c.ip, "10.0.0.8");
      }
    }
    mgr.update(list[3], 1, "");  // not a success: nothing changes
    EXPECT_EQ(mgr.ipList()[0].port, 443);
  }
  // A new manager reads the table: the latest success heads the list, not repeated below.
  auto again = manager(std::nullopt);
  again.load();
  auto list = again.ipList();
  EXPECT_EQ(list[0].ip, "10.0.0.8");
  EXPECT_EQ(list[0].port, 443);
  EXPECT_EQ(list.size(), 17u);  // the latest one plus 16; its type-4 twin without address differs in ip
}

TEST_F(UploadIpStrategyTest, LatestTableKeepsOnePerProtocolPerNetwork) {
  auto mgr = manager();
  mgr.load();
  auto list = mgr.ipList();
  // Successes are stored per network, keyed by the Wi-Fi BSSID set in `SetUp`.
  mgr.update(list[0], 2, "");  // protocol 0, port 80
  mgr.update(list[1], 2, "");  // protocol 0, port 443: replaces
  mgr.update(list[5], 2, "");  // protocol 1, port 443: added
  auto again = manager();
  again.load();
  auto fresh = again.ipList();
  EXPECT_EQ(protocolPorts(fresh, 0, 2), (std::vector<std::pair<int, int>>{{1, 443}, {0, 443}}));
  // 16, not 18: the two stored entries are taken out of their normal places instead of being
  // duplicated.
  EXPECT_EQ(fresh.size(), 16u);  // the two latest are not repeated further down
  // Another network starts without them.
  onWifi("cc:dd");
  again.load();
  // BSSID cc:dd has no stored table, so the default order returns, with port 80 first.
  EXPECT_EQ(again.ipList()[0].port, 80);
  // Wi-Fi without a BSSID: reordering only, nothing stored.
  onWifi(std::nullopt);
  again.load();
  auto l = again.ipList();
  // `l[7]` is protocol 1 on port 14000. With no BSSID it moves to the head for this manager only.
  again.update(l[7], 2, "");
  EXPECT_EQ(again.ipList()[0].port, 14000);
  onWifi("cc:dd");
  again.load();
  // cc:dd still heads with port 80, which shows the BSSID-less success was never written down.
  EXPECT_EQ(again.ipList()[0].port, 80);
}

TEST_F(UploadIpStrategyTest, GetIpRunsOutAndRedirectsStayInsideTheConfiguredLists) {
  auto mgr = manager();
  int handed = 0;
  while (mgr.getIp()) ++handed;
  EXPECT_EQ(handed, 16);
  EXPECT_FALSE(mgr.getIp());
  mgr.reset();
  EXPECT_TRUE(mgr.getIp());

  // Only addresses from the configured lists or from the resolver are accepted; an unknown address
  // or a non-IP string is refused.
  EXPECT_TRUE(mgr.isAllowedRedirect("198.51.100.9"));
  EXPECT_TRUE(mgr.isAllowedRedirect("10.0.0.7"));
  EXPECT_FALSE(mgr.isAllowedRedirect("6.6.6.6"));
  EXPECT_FALSE(mgr.isAllowedRedirect("not-an-ip"));
}

#ifndef NDEBUG
// Only in debug builds does `Upload.plist` in the manager's directory turn on the test
// environment. `ConditionIndex` 9 yields 4 candidates, all protocol 1, while index 1 yields two
// entries on port 19995.
TEST_F(UploadIpStrategyTest, TestEnvironmentSwitchInDebugBuilds) {
  platform::Value d = platform::Value::emptyDictionary();
  d.set("ConditionIndex", platform::Value(static_cast<int32_t>(9)));
  ASSERT_TRUE(platform::PropertyList::writeToFile(d, dir + "/Upload.plist"));
  auto mgr = manager();
  EXPECT_TRUE(mgr.testEnviromentIsOpen());
  mgr.load();
  auto list = mgr.ipList();
  ASSERT_EQ(list.size(), 4u);
  for (const auto& c : list) EXPECT_EQ(c.protocol, 1);
  d.set("ConditionIndex", platform::Value(static_cast<int32_t>(1)));
  ASSERT_TRUE(platform::PropertyList::writeToFile(d, dir + "/Upload.plist"));
  mgr.load();
  EXPECT_EQ(protocolPorts(mgr.ipList(), 0, 5), (std::vector<std::pair<int, int>>{{0, 19995}, {1, 19995}}));
}
#endif
