#pragma once
// KynBDHost: the service's synchronous name and address look-ups, the device's own addresses, and
// whether the service's domain is reachable. Every look-up blocks the caller until the resolver
// answers; no state, any thread.

#include <optional>
#include <string>
#include <vector>

class KynBDHost {
 public:
  // The service's domain, asked by isNetReachable.
  static constexpr const char* kServiceDomain = "kyn.twynhome.example";

  // The reachability watcher's status for the service's domain is not "not reachable".
  static bool isNetReachable();
  // Every resolved address as numeric text, in the resolver's order (IPv6 included); none when
  // the name does not resolve.
  static std::optional<std::vector<std::string>> addressesForHostname(const std::string& name);
  static std::optional<std::string> addressForHostname(const std::string& name);
  // The names of a numeric address; none when it does not parse or has no name.
  static std::optional<std::vector<std::string>> hostnamesForAddress(const std::string& address);
  static std::optional<std::string> hostnameForAddress(const std::string& address);
  // Every IPv4 address of the device's interfaces as dotted text, except 127.0.0.1.
  static std::vector<std::string> ipAddresses();
  // Every link-level address as "%02X:%02X:%02X:%02X:%02X:%02X", except 00:00:00:00:00:00 and
  // 00:00:00:00:00:FF.
  static std::vector<std::string> ethernetAddresses();
};
