#pragma once
// Helpers of the address tests: the device's network (a mobile carrier or a Wi-Fi access point)
// and a fixed name resolver.

#include <map>
#include <optional>
#include <string>

#include "KynSDK/DNSMgr/KynDNSRequest.h"
#include "platform/foundation/Carrier.h"
#include "platform/foundation/Reachability.h"

namespace kyntest {

// The device on the mobile network of a carrier: 1 China Mobile, 2 China Unicom, 3 China Telecom.
inline void useCarrier(int apn) {
  platform::Reachability::setNetworkStatus(platform::Reachability::Status::ReachableViaWWAN);
  platform::Carrier::setMobileCountryCode("460");
  platform::Carrier::setMobileNetworkCode(apn == 1 ? "00" : apn == 2 ? "01" : "03");
  platform::Carrier::setCarrierName("carrier");
  platform::Reachability::setWifiBSSID(std::nullopt);
}

inline void useWifi(std::optional<std::string> bssid) {
  platform::Reachability::setNetworkStatus(platform::Reachability::Status::ReachableViaWiFi);
  platform::Reachability::setWifiBSSID(std::move(bssid));
}

inline void useNoNetwork() {
  platform::Reachability::setNetworkStatus(platform::Reachability::Status::NotReachable);
}

// Names resolve by the table (absent names do not resolve).
inline void resolveNames(std::map<std::string, std::string> table) {
  KynDNSRequest::setResolver([table](const std::string& name) -> std::optional<std::string> {
    auto found = table.find(name);
    if (found == table.end()) return std::nullopt;
    return found->second;
  });
}

}  // namespace kyntest
