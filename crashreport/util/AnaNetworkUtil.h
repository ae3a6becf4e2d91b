#pragma once
// AnaNetworkUtil: facts of the network: reachability (the platform's state: Wi-Fi, cellular or
// none), the Wi-Fi interface's address, carrier codes and names.

#include <cstdint>
#include <optional>
#include <string>

class AnaNetworkUtil {
 public:
  static bool networkAvaliable();
  static void pingReachabliltyInternal();
  // On the cellular network.
  static bool activeWWAN();
  // A cellular connection of the second generation; a desktop host never reports one.
  static bool is2G();
  // On Wi-Fi.
  static bool activeWLAN();
  // The IPv4 address of the first interface that is up and not the loopback.
  static std::optional<std::string> localWiFiIPAddress();
  // That interface's hardware address, upper-case "%02X:...".
  static std::optional<std::string> localWiFiMac();
  // The Wi-Fi access point's BSSID read as a hexadecimal number; 0 when unknown.
  static int64_t getWifiMacAddress();
  // On the cellular network: country code followed by network code; else "".
  static std::string getIMSI();
  // "WiFi"; "unknown" off the cellular network; else the percent-escaped carrier name, ";" and
  // "2G" or "3G".
  static std::string getAPN();
  static std::string getDNSServerIP() { return "0.0.0.0"; }
  static std::optional<std::string> localHostname();
  // The first IPv4 address of the URL's host (or of a bare host name).
  static std::optional<std::string> ipForHost(const std::string& text);
  static std::optional<std::string> localIPAddress();

  // Percent-escapes every byte outside the unreserved set of RFC 3986.
  static std::string percentEscape(const std::string& text);
};
