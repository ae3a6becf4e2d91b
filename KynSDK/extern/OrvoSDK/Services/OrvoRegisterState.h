#pragma once
// The one registration of the process, shared by both registration facades: creating a facade of
// either kind starts it afresh. Main thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "KynSDK/extern/OrvoSDK/Common/OrvoSdkFacade.h"
#include "KynSDK/extern/OrvoSDK/Services/OrvoRegisterDelegate.h"
#include "KynSDK/extern/OrvoSDK/Services/OrvoRegisterStepDelegate.h"
#include "KynSDK/extern/OrvoSDK/Services/RegisterCmd.h"
#include "KynSDK/extern/OrvoSDK/Tran/OrvoTranCallbackProtocol.h"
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

  // ---- what both facades share ----
  // Starts the registration afresh for a new facade `owner`, its channel over `orvoSdk`; the
  // caller then sets its delegate.
  void begin(std::weak_ptr<OrvoSdkFacade> orvoSdk, int32_t country, int32_t lang, uint32_t appid,
             const std::shared_ptr<OrvoTranCallbackProtocol>& owner);
  // A facade goes away: its channel and current record go with it when it owns them.
  void end(const void* owner);
  bool hasToken() const { return regNowCmd && !regNowCmd->tokenData().empty(); }
  // The answers of a refused step (6), with their log lines.
  static int32_t refuseBusy();
  static int32_t refuseToken();
  // Steps whose records differ between the generations only by `version`.
  int32_t checkAccount(const std::string& account, int32_t type, uint16_t version);
  int32_t submitPhoneNo(const std::string& phoneNo, const std::string& appName, const std::string& appVer,
                        uint16_t version);
  int32_t resendSms(uint16_t version);
};
