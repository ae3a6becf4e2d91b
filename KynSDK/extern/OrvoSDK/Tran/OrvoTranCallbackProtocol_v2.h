#pragma once
// The newer form of the transfer channel's results, naming the channel that delivers them.

#include <cstdint>
#include <optional>
#include <string>

#include "KynSDK/extern/OrvoSDK/Tran/OrvoTranDelegate.h"
#include "platform/foundation/Data.h"

class OrvoTranSdk;

class OrvoTranCallbackProtocol_v2 : public virtual OrvoTranDelegate {
 public:
  virtual void tranSuccess_v2(OrvoTranSdk& sdk, const platform::Data& data) = 0;
  virtual void tranFailed_v2(OrvoTranSdk& sdk, int32_t result, const std::optional<std::string>& msg) = 0;
};
