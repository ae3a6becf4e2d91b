/*
 * Checks the host helpers against stubbed device state: address literals resolve to themselves
 * while unresolvable or empty names and non-addresses give nothing, the device's IP and hardware
 * address lists come from the interfaces set on platform::Device, and reachability follows the
 * status set on platform::Reachability.
 */
#include <gtest/gtest.h>
#include <net/if.h>
#include <sys/socket.h>

#include "KynSDK/Common/tests/KynTestSupport.h"
#include "KynSDK/Protocol/KynBDHost.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/Reachability.h"

namespace {

using KynBDHostTest = KynTest;

// Builds an interface from its name, flags, IPv4 address texts and raw link-layer bytes. Each
// address is tagged AF_INET with an empty third field.
platform::NetworkInterface interface(const std::string& name, uint32_t flags, std::vector<std::string> v4,
                                     platform::Data link) {
  platform::NetworkInterface i;
  i.name = name;
  i.flags = flags;
  for (auto& text : v4) i.addresses.push_back({AF_INET, text, {}});
  i.linkAddress = std::move(link);
  return i;
}

TEST_F(KynBDHostTest, LiteralsResolveToThemselvesAndUnknownNamesToNothing) {
  EXPECT_EQ(KynBDHost::addressForHostname("127.0.0.1"), "127.0.0.1");
  EXPECT_EQ(KynBDHost::addressesForHostname("127.0.0.1"), std::vector<std::string>{"127.0.0.1"});
  EXPECT_EQ(KynBDHost::addressForHostname("no-such-host.invalid"), std::nullopt);
  EXPECT_EQ(KynBDHost::addressForHostname(""), std::nullopt);
  EXPECT_EQ(KynBDHost::hostnamesForAddress("not an address"), std::nullopt);
  EXPECT_EQ(KynBDHost::hostnameForAddress(""), std::nullopt);
}

TEST_F(KynBDHostTest, DeviceAddressesLeaveOutLoopbackAndNullHardwareAddresses) {
  platform::Device::setInterfaces(
      std::vector<platform::NetworkInterface>{interface("lo", IFF_UP | IFF_LOOPBACK, {"127.0.0.1"}, {})});
  EXPECT_TRUE(KynBDHost::ipAddresses().empty());
  EXPECT_TRUE(KynBDHost::ethernetAddresses().empty());
  // Loopback is skipped and eth0's two IPv4 addresses keep their order. Only eth0's link address
  // is listed, in upper-case colon form. Neither dummy interface's link address appears, including
  // dummy1's, which has one nonzero byte.
  platform::Device::setInterfaces(std::vector<platform::NetworkInterface>{
      interface("lo", IFF_UP | IFF_LOOPBACK, {"127.0.0.1"}, {}),
      interface("eth0", IFF_UP, {"192.168.1.5", "10.1.2.3"}, {0x02, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e}),
      interface("dummy0", IFF_UP, {}, platform::Data(6, 0)), interface("dummy1", IFF_UP, {}, {0, 0, 0, 0, 0, 0xFF})});
  EXPECT_EQ(KynBDHost::ipAddresses(), (std::vector<std::string>{"192.168.1.5", "10.1.2.3"}));
  EXPECT_EQ(KynBDHost::ethernetAddresses(), std::vector<std::string>{"02:1A:2B:3C:4D:5E"});
}

TEST_F(KynBDHostTest, ServiceDomainReachabilityFollowsTheDevice) {
  // The fixture's starting state counts as reachable; only the status set next makes it
  // unreachable.
  EXPECT_TRUE(KynBDHost::isNetReachable());
  platform::Reachability::setNetworkStatus(platform::Reachability::Status::NotReachable);
  EXPECT_FALSE(KynBDHost::isNetReachable());
}

}  // namespace
