/*
 * Answers network facts for crash reports by combining the platform's Reachability and Carrier
 * state with interface lists, hostname lookup and DNS resolution. The Wi-Fi getters share
 * wifiInterface, which picks the first interface that is up, not the loopback and has an IPv4
 * address, without checking what kind of link it is. Host resolution goes through
 * AnalyticsSettings::hostOfURL, so both a URL and a bare host name are accepted. NetworkSandbox
 * may answer with a loopback address before any DNS query.
 */
#include "crashreport/util/AnaNetworkUtil.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>

#include "crashreport/util/AnalyticsSettings.h"
#include "platform/foundation/Carrier.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/NetworkSandbox.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/URL.h"

namespace {

const platform::NetworkInterface* wifiInterface(const std::vector<platform::NetworkInterface>& interfaces) {
  for (const auto& interface : interfaces) {
    if (!interface.isUp() || interface.isLoopback()) continue;
    for (const auto& address : interface.addresses)
      if (address.family == AF_INET) return &interface;
  }
  return nullptr;
}

}  // namespace

bool AnaNetworkUtil::networkAvaliable() {
  return platform::Reachability::networkStatus() != platform::Reachability::Status::NotReachable;
}

void AnaNetworkUtil::pingReachabliltyInternal() {
  (void)platform::Reachability::networkStatus();
}

bool AnaNetworkUtil::activeWWAN() {
  return platform::Reachability::networkStatus() == platform::Reachability::Status::ReachableViaWWAN;
}

bool AnaNetworkUtil::is2G() {
  return false;
}

bool AnaNetworkUtil::activeWLAN() {
  return platform::Reachability::networkStatus() == platform::Reachability::Status::ReachableViaWiFi;
}

std::optional<std::string> AnaNetworkUtil::localWiFiIPAddress() {
  auto interfaces = platform::Device::interfaces();
  const auto* interface = wifiInterface(interfaces);
  if (!interface) return std::nullopt;
  // Keeps the last IPv4 address of the chosen interface when it has several.
  std::optional<std::string> last;
  for (const auto& address : interface->addresses)
    if (address.family == AF_INET) last = address.text;
  return last;
}

std::optional<std::string> AnaNetworkUtil::localWiFiMac() {
  auto interfaces = platform::Device::interfaces();
  const auto* interface = wifiInterface(interfaces);
  // Only a 6-byte hardware address is formatted; 17 characters plus the terminator fit the 18-byte
  // buffer.
  if (!interface || interface->linkAddress.size() != 6) return std::nullopt;
  const auto& a = interface->linkAddress;
  char text[18];
  std::snprintf(text, sizeof text, "%02X:%02X:%02X:%02X:%02X:%02X", a[0], a[1], a[2], a[3], a[4], a[5]);
  return std::string(text);
}

int64_t AnaNetworkUtil::getWifiMacAddress() {
  auto bssid = platform::Reachability::wifiBSSID();
  if (!bssid) return 0;
  std::string hex;
  // Strips the colons, so "aa:bb:cc:dd:ee:ff" becomes "aabbccddeeff", parsed below as
  // 0xAABBCCDDEEFF.
  for (char c : *bssid)
    if (c != ':') hex += c;
  // At most 16 hex digits fit 64 bits; an unparsed tail or a stoull exception yields 0.
  if (hex.empty() || hex.size() > 16) return 0;
  try {
    size_t used = 0;
    int64_t value = static_cast<int64_t>(std::stoull(hex, &used, 16));
    return used == hex.size() ? value : 0;
  } catch (...) {
    return 0;
  }
}

std::string AnaNetworkUtil::getIMSI() {
  if (!activeWWAN()) return "";
  return platform::Carrier::mobileCountryCode().value_or("") + platform::Carrier::mobileNetworkCode().value_or("");
}

std::string AnaNetworkUtil::getAPN() {
  if (activeWLAN()) return "WiFi";
  if (!activeWWAN()) return "unknown";
  std::string name = platform::Carrier::carrierName().value_or("unkown");
  // is2G is always false, so a cellular answer always ends in ";3G".
  return percentEscape(name) + ";" + (is2G() ? "2G" : "3G");
}

std::optional<std::string> AnaNetworkUtil::localHostname() {
  char name[256];
  if (gethostname(name, sizeof name) != 0) return std::nullopt;
  // gethostname need not terminate a truncated name, so the last byte is forced to zero.
  name[sizeof name - 1] = 0;
  return std::string(name) + ".local";
}

std::optional<std::string> AnaNetworkUtil::ipForHost(const std::string& text) {
  std::string host = AnalyticsSettings::hostOfURL(text).value_or(text);
  if (host.empty()) return std::nullopt;
  // Hosts the sandbox routes to loopback get its fixed address with no DNS query.
  if (platform::NetworkSandbox::routesToLoopback(host.c_str()))
    return std::string(platform::NetworkSandbox::kLoopbackAddress);
  addrinfo hints{};
  hints.ai_family = AF_INET;
  addrinfo* found = nullptr;
  // Asks for IPv4 only and uses the first result; the list is freed after the text is formatted
  // from it.
  if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found) return std::nullopt;
  char text4[INET_ADDRSTRLEN] = {0};
  auto* address = reinterpret_cast<sockaddr_in*>(found->ai_addr);
  inet_ntop(AF_INET, &address->sin_addr, text4, sizeof text4);
  freeaddrinfo(found);
  return std::string(text4);
}

std::optional<std::string> AnaNetworkUtil::localIPAddress() {
  // The host name with ".local" appended is resolved through the same path as any bare host.
  auto name = localHostname();
  if (!name) return std::nullopt;
  return ipForHost(*name);
}

std::string AnaNetworkUtil::percentEscape(const std::string& text) {
  return platform::URL::percentEncodeQueryValue(text);
}
