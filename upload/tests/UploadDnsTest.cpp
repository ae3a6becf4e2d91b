// The DNS cache: the 10-second debounce on the manual clock, network keys, foreign hosts.
#include <gtest/gtest.h>

#include <atomic>

#include "platform/foundation/Carrier.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/RunLoop.h"
#include "upload/KSUploadModule2/Config/KSUploadConfigManager.h"
#include "upload/KSUploadModule2/DNSMgr/KSUploadDNSMgr.h"

using platform::Reachability;

namespace {

// Runs the main loop for up to 10 s until the condition holds.
bool dnsWaitFor(const std::function<bool()>& condition) {
  return platform::RunLoop::main()->runUntil(condition, std::chrono::seconds(10));
}

class UploadDnsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // SetUp rewrites the shared config's two host names, and TearDown puts back the copy saved
    // here.
    auto& cfg = *KSUploadConfigManager::sharedInstance().appConfig().photoSvrListCfg;
    saved = cfg;
    cfg.photoURL1 = "pic.upload.test";
    cfg.photoURL2 = "other.upload.test";
    Reachability::setNetworkStatus(Reachability::Status::ReachableViaWiFi);
    Reachability::setWifiBSSID("aa:bb:cc:dd:ee:ff");
    // This stub stands in for the resolver and counts every lookup. Unknown hosts get no answer.
    mgr = KSUploadDNSMgr::create([this](const std::string& host) -> std::optional<std::string> {
      ++lookups;
      if (host == "pic.upload.test") return "10.1.1.1";
      if (host == "other.upload.test") return "10.2.2.2";
      return std::nullopt;
    });
  }
  void TearDown() override { *KSUploadConfigManager::sharedInstance().appConfig().photoSvrListCfg = saved; }

  PhotoSvrListConfig saved;
  std::shared_ptr<KSUploadDNSMgr> mgr;
  std::atomic<int> lookups{0};
};

}  // namespace

// Each apnChanged restarts a 10 s wait. A second change at 5 s moves resolution to 15 s, so at
// 14.9 s nothing has been looked up.
TEST_F(UploadDnsTest, TwoChangesFiveSecondsApartResolveOnceTenSecondsAfterTheSecond) {
  platform::ManualClockScope clock;
  mgr->apnChanged();
  clock->advanceSeconds(5);
  // drain runs whatever timers the clock step made due.
  platform::RunLoop::main()->drain();
  mgr->apnChanged();
  clock->advanceSeconds(9.9);
  platform::RunLoop::main()->drain();
  EXPECT_EQ(lookups.load(), 0);
  clock->advanceSeconds(0.1);
  ASSERT_TRUE(dnsWaitFor([&] { return mgr->getPictureDomainIP() && mgr->getOtherDomainIP(); }));
  EXPECT_EQ(*mgr->getPictureDomainIP(), "10.1.1.1");
  EXPECT_EQ(*mgr->getOtherDomainIP(), "10.2.2.2");
  // One lookup for each of the two hosts, not one per change.
  EXPECT_EQ(lookups.load(), 2);
}

TEST_F(UploadDnsTest, KeysFollowTheNetworkAndForeignHostsAreDropped) {
  // Entries are stored under a key for the current network, here the Wi-Fi BSSID.
  mgr->didDNSResolveFinish("pic.upload.test", "10.1.1.1");
  EXPECT_EQ(mgr->getPictureDomainIP(), "10.1.1.1");
  // Another network: nothing known there.
  Reachability::setNetworkStatus(Reachability::Status::ReachableViaWWAN);
  platform::Carrier::setMobileCountryCode("460");
  platform::Carrier::setMobileNetworkCode("00");
  // Mobile with carrier 460/00 is a different key, so the Wi-Fi entry is not found.
  EXPECT_FALSE(mgr->getPictureDomainIP());
  mgr->didDNSResolveFinish("pic.upload.test", "10.9.9.9");
  // Hosts other than photoURL1 and photoURL2 are not stored.
  mgr->didDNSResolveFinish("elsewhere.test", "10.8.8.8");
  EXPECT_EQ(mgr->getPictureDomainIP(), "10.9.9.9");
  EXPECT_FALSE(mgr->getOtherDomainIP());
  // Wi-Fi without a BSSID: no key, nothing stored or found.
  Reachability::setNetworkStatus(Reachability::Status::ReachableViaWiFi);
  // Without a BSSID there is no key, so nothing is stored or found.
  Reachability::setWifiBSSID(std::nullopt);
  mgr->didDNSResolveFinish("other.upload.test", "10.2.2.2");
  EXPECT_FALSE(mgr->getOtherDomainIP());
  EXPECT_FALSE(mgr->getPictureDomainIP());
}

TEST_F(UploadDnsTest, NoNetworkAtTheDelayedStartResolvesNothing) {
  platform::ManualClockScope clock;
  // The network is checked when the delayed start fires, not when the change is reported.
  Reachability::setNetworkStatus(Reachability::Status::NotReachable);
  mgr->apnChanged();
  clock->advanceSeconds(10);
  platform::RunLoop::main()->drain();
  EXPECT_EQ(lookups.load(), 0);
}
