#pragma once
// LatestIpModel: what the cache table reads of the address strategy's model of an address that
// worked. The address strategy's own model class adopts it; the table archives it as it is.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/foundation/Coding.h"

class LatestIpModel : public platform::Coding {
 public:
  // 0 TCP, any other value HTTP.
  virtual int32_t protocol() const = 0;
  // The apn code the address was used on (4 Wi-Fi).
  virtual int32_t apnUse() const = 0;
  // The Wi-Fi BSSID on Wi-Fi, none elsewhere.
  virtual std::optional<std::string> apnInfo() const = 0;
};
