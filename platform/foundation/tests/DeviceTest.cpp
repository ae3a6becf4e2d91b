/*
 * Tests host device facts and network interfaces that tests can override and reset, and carrier
 * facts that stay absent until set. It also tests reachability watchers that post change
 * notifications through the default notification center. A status can be set from any thread, but
 * delivery happens on the run loop of the thread that started the watcher. The tests therefore
 * drain the main loop, or wait on the worker, before checking what arrived.
 */
#include <gtest/gtest.h>
#include <net/if.h>
#include <sys/socket.h>

#include "platform/foundation/Carrier.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Thread.h"

using namespace platform;

TEST(Device, FactsComeFromTheHostAndCanBeReplaced) {
  DeviceFacts host = Device::facts();
  EXPECT_FALSE(host.machine.empty());
  EXPECT_FALSE(host.model.empty());
  EXPECT_FALSE(host.systemName.empty());
  EXPECT_FALSE(host.systemVersion.empty());

  // The loopback interface is always there, up, with 127.0.0.1.
  auto interfaces = Device::interfaces();
  // The loopback entry is found by its flag, not by its name.
  auto lo = std::find_if(interfaces.begin(), interfaces.end(), [](const auto& i) { return i.isLoopback(); });
  ASSERT_NE(lo, interfaces.end());
  EXPECT_TRUE(lo->isUp());
  EXPECT_GT(lo->index, 0u);
  bool has127 = false;
  for (const auto& a : lo->addresses) {
    // The address must match both in its text and in its four raw bytes.
    if (a.family == AF_INET && a.text == "127.0.0.1") has127 = a.bytes == (Data{127, 0, 0, 1});
  }
  EXPECT_TRUE(has127);

  // Replaced facts are returned until resetForTesting restores those read from the host.
  Device::setFacts(DeviceFacts{"iPhone4,1", "iPhone", "iPhone OS", "6.1", "test"});
  EXPECT_EQ(Device::machine(), "iPhone4,1");
  EXPECT_EQ(Device::systemVersion(), "6.1");
  NetworkInterface en0;
  en0.name = "en0";
  en0.flags = IFF_UP;
  en0.linkAddress = Data{0x00, 0x1a, 0x2b, 0x0c, 0x4d, 0xff};
  en0.addresses.push_back({AF_INET, "10.0.0.2", Data{10, 0, 0, 2}});
  Device::setInterfaces(std::vector<NetworkInterface>{en0});
  ASSERT_EQ(Device::interfaces().size(), 1u);
  // Each link byte is printed in hex without a leading zero, so 0x00 gives 0 and 0x0c gives c.
  EXPECT_EQ(Device::interfaces()[0].linkAddressText(), "0:1a:2b:c:4d:ff");
  Device::resetForTesting();
  EXPECT_EQ(Device::machine(), host.machine);
}

TEST(Device, CarrierFactsAreAbsentOnADesktopUntilSet) {
  EXPECT_FALSE(Carrier::carrierName());
  EXPECT_FALSE(Carrier::mobileCountryCode());
  Carrier::setCarrierName("中国移动");
  Carrier::setMobileCountryCode("460");
  Carrier::setMobileNetworkCode("00");
  EXPECT_EQ(Carrier::carrierName(), "中国移动");
  EXPECT_EQ(Carrier::mobileNetworkCode(), "00");
  Carrier::resetForTesting();
  EXPECT_FALSE(Carrier::carrierName());
}

TEST(Reachability, WatchersPostChangesOnTheLoopThatStartedThem) {
  // Starting state: Wi-Fi reachable, with no BSSID known.
  EXPECT_EQ(Reachability::networkStatus(), Reachability::Status::ReachableViaWiFi);
  EXPECT_FALSE(Reachability::wifiBSSID());
  auto internet = Reachability::reachabilityForInternetConnection();
  auto wifi = Reachability::reachabilityForLocalWiFi();
  ASSERT_TRUE(internet->startNotifier());
  ASSERT_TRUE(wifi->startNotifier());

  std::vector<std::pair<std::string, int>> seen;
  auto token = NotificationCenter::defaultCenter().addObserverForName(
      Reachability::kChangedNotification, Value(), [&](const Notification& n) {
        auto watcher = n.object.objectAs<Reachability>();
        ASSERT_TRUE(watcher);
        EXPECT_TRUE(RunLoop::isMainThread());
        seen.emplace_back(watcher == internet ? "internet" : "wifi", n.userInfo["status"].intValue());
      });

  // Set from another thread (as a host would); delivered on the main loop.
  std::thread([] { Reachability::setNetworkStatus(Reachability::Status::ReachableViaWWAN); }).join();
  // Nothing is delivered until the main loop runs, even though the status was set and the setting
  // thread has been joined.
  EXPECT_TRUE(seen.empty());
  RunLoop::main()->drain();
  // Both watchers post; the Wi-Fi watcher reports NotReachable because the link is now cellular.
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(internet->currentReachabilityStatus(), Reachability::Status::ReachableViaWWAN);
  EXPECT_EQ(wifi->currentReachabilityStatus(), Reachability::Status::NotReachable);
  EXPECT_EQ(seen[0], (std::pair<std::string, int>("internet", int(Reachability::Status::ReachableViaWWAN))));

  // No change, no notification; a stopped watcher stays quiet.
  seen.clear();
  // Setting the same status again posts nothing, and the stopped Wi-Fi watcher stays silent, so
  // only the internet watcher reports the drop.
  Reachability::setNetworkStatus(Reachability::Status::ReachableViaWWAN);
  wifi->stopNotifier();
  Reachability::setNetworkStatus(Reachability::Status::NotReachable);
  RunLoop::main()->drain();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].first, "internet");

  // A watcher started on another thread's loop is told there.
  token.reset();
  Thread worker("RequestThread");
  worker.start();
  std::shared_ptr<Reachability> remote;
  // The watcher is made and started inside the worker, which ties its notifications to the
  // worker's loop.
  worker.performAndWait([&] {
    remote = Reachability::reachabilityWithHostName("example.invalid");
    remote->startNotifier();
  });
  std::atomic<bool> onWorker{false};
  // This observer is filtered to the remote watcher as the posting object.
  auto workerToken = NotificationCenter::defaultCenter().addObserverForName(
      Reachability::kChangedNotification, Value(std::static_pointer_cast<ValueObject>(remote)),
      [&](const Notification&) { onWorker = worker.isCurrent(); });
  Reachability::setWifiBSSID("aa:bb:cc:dd:ee:ff");
  Reachability::setNetworkStatus(Reachability::Status::ReachableViaWiFi);
  // Waiting for an empty task on the worker lets the notification queued before it run first.
  worker.performAndWait([] {});
  EXPECT_TRUE(onWorker);
  EXPECT_EQ(Reachability::wifiBSSID(), "aa:bb:cc:dd:ee:ff");
  worker.stop();
}
