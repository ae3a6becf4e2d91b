/*
 * Network helpers: reachability of the service domain, forward and reverse DNS lookups through
 * platform::DNSLookup, and the device's IPv4 and MAC addresses read from its interfaces. Each
 * single-result form takes the first entry of its list form, and each lookup returns nullopt for
 * an empty input.
 */
#include "KynSDK/Protocol/KynBDHost.h"

#include <fmt/format.h>
#include <sys/socket.h>

#include "platform/foundation/Device.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Reachability.h"
#include "platform/net/DNSLookup.h"

bool KynBDHost::isNetReachable() {
  return platform::Reachability::reachabilityWithHostName(kServiceDomain)->currentReachabilityStatus() !=
         platform::Reachability::Status::NotReachable;
}

std::optional<std::vector<std::string>> KynBDHost::addressesForHostname(const std::string& name) {
  if (name.empty()) return std::nullopt;
  auto addresses = platform::DNSLookup::addressesForHostname(name);
  if (!addresses) return std::nullopt;
  for (const auto& address : *addresses) {
    // A single empty address rejects the whole answer rather than returning a list with a blank
    // entry.
    if (address.empty()) return std::nullopt;
  }
  return addresses;
}

std::optional<std::string> KynBDHost::addressForHostname(const std::string& name) {
  auto addresses = addressesForHostname(name);
  // A lookup that succeeds with no addresses also gives nullopt.
  if (!addresses || addresses->empty()) return std::nullopt;
  return addresses->front();
}

std::optional<std::vector<std::string>> KynBDHost::hostnamesForAddress(const std::string& address) {
  if (address.empty()) return std::nullopt;
  return platform::DNSLookup::hostnamesForAddress(address);
}

std::optional<std::string> KynBDHost::hostnameForAddress(const std::string& address) {
  auto names = hostnamesForAddress(address);
  if (!names || names->empty()) return std::nullopt;
  return names->front();
}

std::vector<std::string> KynBDHost::ipAddresses() {
  std::vector<std::string> out;
  for (const auto& interface : platform::Device::interfaces()) {
    for (const auto& address : interface.addresses) {
      if (address.family != AF_INET || address.text == "127.0.0.1") continue;
      TWYN_LOG_DEBUG("{} ip: {}", interface.name, address.text);
      out.push_back(address.text);
    }
  }
  return out;
}

std::vector<std::string> KynBDHost::ethernetAddresses() {
  std::vector<std::string> out;
  for (const auto& interface : platform::Device::interfaces()) {
    const auto& link = interface.linkAddress;
    // Only 6-byte link addresses are formatted; other lengths are skipped.
    if (link.size() != 6) continue;
    std::string text =
        fmt::format("{:02X}:{:02X}:{:02X}:{:02X}:{:02X}:{:02X}", link[0], link[1], link[2], link[3], link[4], link[5]);
    // The all-zero address and 00:00:00:00:00:FF are dropped. The comparison works on the
    // uppercase text formatted above.
    if (text == "00:00:00:00:00:00" || text == "00:00:00:00:00:FF") continue;
    TWYN_LOG_DEBUG("{} mac: {}", interface.name, text);
    out.push_back(text);
  }
  return out;
}
