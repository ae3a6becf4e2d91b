#pragma once
// What the login protocol engine tells its owner (the login process): one call per finished
// request, chosen by the reply code, or a failure. The owner may call back into the engine from
// any of these calls (send the next request, disconnect, reset it).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "KynSDK/extern/OrvoSDK/Tlv/OrvoErrInfo.h"
#include "platform/foundation/Value.h"

class OrvoSelfCallBackProcotol {
 public:
  virtual ~OrvoSelfCallBackProcotol() = default;
  // Reply code 3: the server asks for the computational challenge (TLV 0x122); the owner answers
  // with checkChallenge.
  virtual void caculateChallenge() = 0;
  // Reply code 0. The engine passes null for each; the owner takes tickets and user data from the
  // engine's lists.
  virtual void protocolLoginSuccessSig(const platform::Value& sig, const platform::Value& baseInfo,
                                       const platform::Value& passwdSig) = 0;
  // The request failed: a failing reply code, a network failure or a malformed reply.
  virtual void protocolLoginFailed(int32_t result, const std::shared_ptr<OrvoErrInfo>& errInfo) = 0;
  // An SMS step failed (reply codes 0xa1 to 0xa3).
  virtual void protocolLoginError(int32_t result, const std::shared_ptr<OrvoErrInfo>& errInfo) = 0;
  // Reply code 2: a picture code must be typed (the picture is in TLV 0x105). Null from the engine.
  virtual void protocolShowPicture(const platform::Value& picture) = 0;
  // Reply code 0xa0: an SMS code must be typed (details in TLV 0x129). 0, 0 and none from the engine.
  virtual void protocolInputSmsCode(uint32_t holdTime, uint32_t timeout, const std::optional<std::string>& phoneNo) = 0;
};
