/*
 * Tests the manager's pure mappings, from flag bits to network status and from country and network
 * codes to carrier type. It also tests the notification path: a fake status change reaches the
 * shared manager and is reposted once the main run loop is drained.
 */
#include <gtest/gtest.h>

#include "KynSDK/Common/ReachabilityManager.h"
#include "KynSDK/Common/tests/KynTestSupport.h"
#include "platform/foundation/Carrier.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/RunLoop.h"

namespace {

using R = ReachabilityManager;

TEST(ReachabilityManagerTest, StatusForFlags) {
  struct Case {
    uint32_t flags;
    int32_t status;
  };
  const Case cases[] = {
      {0, 0},
      {R::kIsWWAN, 0},
      {R::kReachable, 1},
      {R::kReachable | R::kIsWWAN, 2},
      {R::kReachable | R::kConnectionRequired, 0},
      {R::kReachable | R::kConnectionRequired | R::kConnectionOnTraffic, 1},
      {R::kReachable | R::kConnectionRequired | R::kConnectionOnDemand, 1},
      {R::kReachable | R::kConnectionRequired | R::kConnectionOnTraffic | R::kInterventionRequired, 0},
      {R::kReachable | R::kConnectionRequired | R::kIsWWAN, 2},
  };
  // The flags are printed in hex on failure, so a failing row can be matched to its bit
  // combination.
  for (const Case& c : cases) EXPECT_EQ(R::networkStatusForFlags(c.flags), c.status) << std::hex << c.flags;
}

TEST(ReachabilityManagerTest, CarrierTypes) {
  struct Case {
    int32_t country, network, type;
  };
  // Country 460 with network 11, and any other country, give type 0.
  const Case cases[] = {{460, 0, 1}, {460, 2, 1},  {460, 7, 1},  {460, 1, 2}, {460, 6, 2}, {460, 3, 3},
                        {460, 5, 3}, {460, 20, 4}, {460, 11, 0}, {310, 0, 0}, {0, 0, 0}};
  for (const Case& c : cases) EXPECT_EQ(R::carrierTypeFor(c.country, c.network), c.type);
  // With no SIM the codes are missing, which gives 0.
  EXPECT_EQ(R::GetCarrierType(), 0);  // no SIM
  platform::Carrier::setMobileCountryCode("460");
  platform::Carrier::setMobileNetworkCode("20");
  // The codes come from the fake as text, "460" and "20", and are parsed before the table lookup.
  EXPECT_EQ(R::GetCarrierType(), 4);
}

class ReachabilityManagerNotifyTest : public KynTest {};

// The manager is created on the test thread, so its platform notifier delivers on the main run
// loop that the test drains.
TEST_F(ReachabilityManagerNotifyTest, ChangesArePostedWithTheManager) {
  auto manager = R::sharedInstance();
  // The status stays 0 until the platform reports a change, even though the fake may already be
  // reachable.
  EXPECT_EQ(manager->networkStatus(), 0);  // until the first change
  int posted = 0;
  auto token = platform::NotificationCenter::defaultCenter().addObserverForName(
      R::kReachabilityChangedNotification, platform::Value(std::static_pointer_cast<platform::ValueObject>(manager)),
      [&](const platform::Notification&) { ++posted; });
  platform::Reachability::setNetworkStatus(platform::Reachability::Status::ReachableViaWWAN);
  // The change is only delivered while the loop runs, so the status is checked after draining.
  platform::RunLoop::main()->drain();
  EXPECT_EQ(manager->networkStatus(), 2);
  platform::Reachability::setNetworkStatus(platform::Reachability::Status::ReachableViaWiFi);
  platform::RunLoop::main()->drain();
  EXPECT_EQ(manager->networkStatus(), 1);
  // After mobile then Wi-Fi, the previous status holds the mobile value.
  EXPECT_EQ(manager->networkStatusPrev(), 2);
  EXPECT_TRUE(manager->isThroughWifi());
  // One post per change; the observer only matches posts whose object is this manager.
  EXPECT_EQ(posted, 2);
}

}  // namespace
