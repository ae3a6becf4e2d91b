#pragma once
// What the network service's login facade (OrvoSdk_v2) tells its caller. Every call is optional:
// the defaults answer false, read as "the delegate does not implement this call"; an
// implementation answers true from every call it implements. Called on the main thread.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "KynSDK/extern/OrvoSDK/Sig/MemSig.h"
#include "KynSDK/extern/OrvoSDK/Sig/OrvoUserInfo.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoErrInfo.h"
#include "platform/foundation/Data.h"

class OrvoSdk_v2;

class OrvoCallbackProtocol_v2 {
 public:
  using SigArray = std::vector<std::shared_ptr<MemSig>>;

  virtual ~OrvoCallbackProtocol_v2() = default;

  // A password is needed; the caller answers with loginWithPasswd_v2.
  virtual bool inputPassword_v2(OrvoSdk_v2& sdk, const std::optional<std::string>& account) {
    (void)sdk, (void)account;
    return false;
  }
  // A picture code is needed.
  virtual bool showPicture_v2(OrvoSdk_v2& sdk, const platform::Data& picData) {
    (void)sdk, (void)picData;
    return false;
  }
  // An SMS code is needed.
  virtual bool inputSmsCode_v2(OrvoSdk_v2& sdk, uint32_t nextTime, uint32_t timeout, const std::string& phoneNo) {
    (void)sdk, (void)nextTime, (void)timeout, (void)phoneNo;
    return false;
  }
  // The login or exchange succeeded (or the tickets held in memory answer the request).
  virtual bool loginSuccessSig_v2(OrvoSdk_v2& sdk, const SigArray& sigs,
                                  const std::shared_ptr<OrvoUserInfo>& baseInfo) {
    (void)sdk, (void)sigs, (void)baseInfo;
    return false;
  }
  // Failure, for a delegate without loginFailed_v2WithErrInfo.
  virtual bool loginFailed_v2WithMsg(OrvoSdk_v2& sdk, int32_t rst, const std::string& msg) {
    (void)sdk, (void)rst, (void)msg;
    return false;
  }
  virtual bool loginFailed_v2WithErrInfo(OrvoSdk_v2& sdk, int32_t rst, const std::shared_ptr<OrvoErrInfo>& errInfo) {
    (void)sdk, (void)rst, (void)errInfo;
    return false;
  }
  // Not part of the protocol proper: a caller that also answers this hears SMS step errors.
  virtual bool inputSmsCodeError(const std::string& msg) {
    (void)msg;
    return false;
  }
};
