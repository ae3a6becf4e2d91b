#pragma once
// The first-generation registration facade: phone-number registration in steps, with a picture
// step (the user types the characters of a picture the server sends) and without e-mail
// registration. It shares the process's one registration with OrvoRegisterSdk_v2 (creating a
// facade of either kind starts it afresh) and sends its records over the same channel (appid 0,
// role 95), with version 0; the outcome reaches an OrvoRegisterStepDelegate.
//
// Step results: 0 sent (one delegate call follows); 6 refused (a step in progress, the step not
// allowed now, no token, the phone number differs from the checked account, or the channel busy);
// 17 the record cannot be encoded; 18 the channel could not connect; 1 the channel's result 1.
// A refused step leaves the registration as it was before the call.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "KynSDK/extern/OrvoSDK/Common/OrvoSdkFacade.h"
#include "KynSDK/extern/OrvoSDK/Services/OrvoRegisterStepDelegate.h"
#include "KynSDK/extern/OrvoSDK/Tran/OrvoTranCallbackProtocol.h"

class OrvoPlatformInfo;

class OrvoRegisterSdk : public OrvoTranCallbackProtocol, public std::enable_shared_from_this<OrvoRegisterSdk> {
 public:
  // initWithRegOrvoSdk:andCountry:andLang:andAppid:andDelegate: (starts the registration afresh).
  static std::shared_ptr<OrvoRegisterSdk> initWithRegOrvoSdk(std::weak_ptr<OrvoSdkFacade> orvoSdk, int32_t country,
                                                             int32_t lang, uint32_t appid,
                                                             std::weak_ptr<OrvoRegisterStepDelegate> delegate);
  OrvoRegisterSdk();
  ~OrvoRegisterSdk() override;
  OrvoRegisterSdk(const OrvoRegisterSdk&) = delete;
  OrvoRegisterSdk& operator=(const OrvoRegisterSdk&) = delete;

  void setCountry(int32_t country, int32_t language);
  void setPicType(int32_t type);
  void resetRegProcess();

  int32_t registerCheckAccount(const std::string& account, int32_t type);
  int32_t registerSubmitPhoneNo(const std::string& phoneNo, const std::string& appName, const std::string& appVer);
  // The characters of the picture (allowed only while the picture step waits).
  int32_t registerCheckPicCode(const std::string& code, uint8_t type);
  int32_t registerCheckUpSmsState(const std::string& phoneNo);
  int32_t registerResendSms();
  int32_t registerSubmitSmsCode(const std::string& code);
  int32_t registerGetAccount(const std::string& password);
  std::optional<std::string> phoneNoForReg() const;

  // OrvoTranCallbackProtocol
  void tranSuccessWithData(const platform::Data& data) override;
  void tranFailed(int32_t result, const std::optional<std::string>& msg) override;

 private:
  // The shared platform information this object acquired: the one it gives back when it goes.
  std::shared_ptr<OrvoPlatformInfo> platformInfoHeld_;
};
