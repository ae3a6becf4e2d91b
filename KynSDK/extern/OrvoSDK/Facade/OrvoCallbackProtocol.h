#pragma once
// What the base login facade (OrvoSdk) tells its delegate about a login or ticket exchange. Every
// call is optional: the defaults answer false, which the facade reads as "the delegate does not
// implement this call" and falls back where it has a fallback (loginFailedWithErrInfo, then
// loginFailedWithMsg). An implementation answers true from every call it implements.
// Called on the main thread.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "KynSDK/extern/OrvoSDK/Sig/MemSig.h"
#include "KynSDK/extern/OrvoSDK/Sig/OrvoUserInfo.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoErrInfo.h"
#include "platform/foundation/Data.h"

class OrvoCallbackProtocol {
 public:
  using SigArray = std::vector<std::shared_ptr<MemSig>>;

  virtual ~OrvoCallbackProtocol() = default;

  // The login or exchange succeeded: the tickets of the kinds asked for (one of each kind), the
  // account's profile, and the remembered-password ticket when one was made.
  virtual bool loginSuccessSig(const SigArray& sigs, const std::shared_ptr<OrvoUserInfo>& baseInfo,
                               const std::optional<platform::Data>& passwdSig) {
    (void)sigs, (void)baseInfo, (void)passwdSig;
    return false;
  }
  // Failure, for a delegate without loginFailedWithErrInfo.
  virtual bool loginFailedWithMsg(int32_t code, const std::string& msg) {
    (void)code, (void)msg;
    return false;
  }
  virtual bool loginFailedWithErrInfo(int32_t code, const std::shared_ptr<OrvoErrInfo>& errInfo) {
    (void)code, (void)errInfo;
    return false;
  }
  // A picture code must be typed.
  virtual bool showPicture(const platform::Data& picture) {
    (void)picture;
    return false;
  }
  // An SMS code was sent: seconds before a new one may be asked, seconds it stays valid, the
  // masked phone number.
  virtual bool inputSmsCode(uint32_t holdTime, uint32_t timeout, const std::string& phoneNo) {
    (void)holdTime, (void)timeout, (void)phoneNo;
    return false;
  }
  // The SMS step failed; the login stays open for another code.
  virtual bool inputSmsCodeError(const std::string& msg) {
    (void)msg;
    return false;
  }
};
