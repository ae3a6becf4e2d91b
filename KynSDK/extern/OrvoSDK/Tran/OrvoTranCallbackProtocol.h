#pragma once
// The transfer channel's results for the account services: the payload of a successful reply,
// or a failure (1 network failure after the one resend, 16 malformed reply or non-zero reply
// code). Called on the main thread, at most once per request.

#include <cstdint>
#include <optional>
#include <string>

#include "KynSDK/extern/OrvoSDK/Tran/OrvoTranDelegate.h"
#include "platform/foundation/Data.h"

class OrvoTranCallbackProtocol : public virtual OrvoTranDelegate {
 public:
  virtual void tranSuccessWithData(const platform::Data& data) = 0;
  virtual void tranFailed(int32_t result, const std::optional<std::string>& msg) = 0;
};
