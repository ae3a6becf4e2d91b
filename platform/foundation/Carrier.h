#pragma once
// platform::Carrier: the cellular provider of the device, as settable facts. A desktop host has
// no SIM: every fact is absent until the host or a test sets it.

#include <optional>
#include <string>

namespace platform {

class Carrier {
 public:
  static std::optional<std::string> carrierName();
  static std::optional<std::string> mobileCountryCode();  // MCC, "460"
  static std::optional<std::string> mobileNetworkCode();  // MNC, "00"

  static void setCarrierName(std::optional<std::string> name);
  static void setMobileCountryCode(std::optional<std::string> code);
  static void setMobileNetworkCode(std::optional<std::string> code);
  static void resetForTesting();
};

}  // namespace platform
