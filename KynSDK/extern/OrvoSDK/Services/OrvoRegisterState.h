#pragma once
// The one registration of the process, shared by both registration facades: creating a facade of
// either kind starts it afresh. Main thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "KynSDK/extern/OrvoSDK/Services/OrvoRegisterDelegate.h"
#include "KynSDK/extern/OrvoSDK/Services/OrvoRegisterStepDelegate.h"
#include "KynSDK/extern/OrvoSDK/Services/RegisterCmd.h"
#include "KynSDK/extern/OrvoSDK/Tran/OrvoTranSdk.h"

struct OrvoRegisterState {
  static constexpr uint32_t kRole = 95;
  static constexpr size_t kBufferCapacity = 512;

  uint8_t regCountry = 0;
  uint8_t regLang = 0;
  uint8_t regPicType = 0;
  uint32_t regAppid = 0;
  std::weak_ptr<OrvoRegisterDelegate> regDelegate;          // second generation
  std::weak_ptr<OrvoRegisterStepDelegate> regStepDelegate;  // first generation
  std::shared_ptr<OrvoTranSdk> regTranSdk;
  const void* regTranOwner = nullptr;
  std::shared_ptr<RegisterCmd> regNowCmd;
  int32_t regStep = 0;
  int32_t regType = 0;
  std::optional<std::string> regPhoneNo;
  std::string regConfirmedAccount;
  std::optional<std::string> regSmsCode;
  std::optional<std::string> regAppUrl;

  static OrvoRegisterState& shared();
  static void resetForTesting();

  // Makes `record` the current one (wVer set by the caller), encodes and sends it under appid 0;
  // a refused request puts step and current record back as they were. Answers the channel's
  // result, or 17 when the record cannot be encoded.
  int32_t send(const std::shared_ptr<RegisterCmd>& record, int32_t previousStep);
  // Clears the registration (not country, language, picture type, appid, app address, delegate).
  void reset();
};
