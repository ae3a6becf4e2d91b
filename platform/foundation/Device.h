#pragma once
// platform::Device: facts about the host the system runs on, read from Linux (uname,
// /etc/os-release, DMI, getifaddrs). Tests may replace the facts or the interface list.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Data.h"

namespace platform {

struct DeviceFacts {
  std::string machine;        // hardware identifier, as uname gives it ("x86_64")
  std::string model;          // the product name where the firmware gives one, else machine
  std::string systemName;     // "Debian GNU/Linux" (os-release NAME, else uname's system name)
  std::string systemVersion;  // "12" (os-release VERSION_ID, else the kernel release)
  std::string name;           // host name
};

struct InterfaceAddress {
  int family = 0;    // AF_INET or AF_INET6
  std::string text;  // "192.168.1.5", "fe80::1"
  Data bytes;        // the address in network order (4 or 16 bytes)
};

struct NetworkInterface {
  std::string name;
  unsigned index = 0;
  uint32_t flags = 0;                       // IFF_UP, IFF_LOOPBACK, ...
  std::vector<InterfaceAddress> addresses;  // in the order the kernel lists them
  Data linkAddress;                         // hardware address; empty when the interface has none

  bool isUp() const;
  bool isLoopback() const;
  // The hardware address as six lower-case hex numbers without leading zeros, colon separated
  // ("0:1a:2b:3c:4d:5e"); empty when there is none.
  std::string linkAddressText() const;
};

class Device {
 public:
  static DeviceFacts facts();
  static std::string machine() { return facts().machine; }
  static std::string model() { return facts().model; }
  static std::string systemName() { return facts().systemName; }
  static std::string systemVersion() { return facts().systemVersion; }

  // The interfaces with their addresses and link addresses, in the kernel's order.
  static std::vector<NetworkInterface> interfaces();

  // Replacements for tests (nullopt restores the host's own).
  static void setFacts(std::optional<DeviceFacts> facts);
  static void setInterfaces(std::optional<std::vector<NetworkInterface>> interfaces);
  static void resetForTesting();
};

}  // namespace platform
