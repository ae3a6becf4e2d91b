#pragma once
// What OrvoTransport tells its owning OrvoTranSdk when a request ends.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/foundation/Data.h"

class OrvoTransport;

class OrvoTransportDelegate {
 public:
  virtual ~OrvoTransportDelegate() = default;
  virtual void tranSelfSuccess(OrvoTransport& transport, const platform::Data& data) = 0;
  virtual void tranSelfFailed(OrvoTransport& transport, int32_t result, const std::optional<std::string>& msg) = 0;
};
