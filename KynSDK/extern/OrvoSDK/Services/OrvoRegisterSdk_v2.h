#pragma once
// Registration of a new account, one registration per process: by phone number with an SMS code
// sent down or an SMS sent up, or by e-mail address finished through an activation link. Each
// step sends one record over the transfer channel (appid 0, role 95) and returns at once; the
// outcome reaches the delegate.
//
// Step results: 0 sent (one delegate call follows); 6 refused (a step in progress, the step not
// allowed now, no token, the phone number differs from the checked account, or the channel busy);
// 17 the record cannot be encoded; 18 a check of type 3 whose account is no e-mail address, or
// the channel could not connect; 1 the channel's result 1. A refused step leaves the registration
// as it was before the call.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "KynSDK/extern/OrvoSDK/Common/OrvoSdkFacade.h"
#include "KynSDK/extern/OrvoSDK/Services/OrvoRegisterDelegate.h"
#include "KynSDK/extern/OrvoSDK/Services/OrvoRegisterState.h"
#include "KynSDK/extern/OrvoSDK/Tran/OrvoTranCallbackProtocol.h"

class OrvoPlatformInfo;

class OrvoRegisterSdk_v2 : public OrvoTranCallbackProtocol, public std::enable_shared_from_this<OrvoRegisterSdk_v2> {
 public:
  // initWithRegOrvoSdk:andCountry:andLang:andAppid:andDelegate: (starts the registration afresh).
  static std::shared_ptr<OrvoRegisterSdk_v2> initWithRegOrvoSdk(std::weak_ptr<OrvoSdkFacade> orvoSdk, int32_t country,
                                                                int32_t lang, uint32_t appid,
                                                                std::weak_ptr<OrvoRegisterDelegate> delegate);
  OrvoRegisterSdk_v2();
  ~OrvoRegisterSdk_v2() override;
  OrvoRegisterSdk_v2(const OrvoRegisterSdk_v2&) = delete;
  OrvoRegisterSdk_v2& operator=(const OrvoRegisterSdk_v2&) = delete;

  void setCountry(int32_t country, int32_t language);
  void setPicType(int32_t type);
  void setAppUrl(const std::string& url);
  void resetRegProcess();
  static bool checkEmailFormat(const std::string& text);

  int32_t registerCheckAccount(const std::string& account, int32_t type);
  int32_t registerSubmitPhoneNo(const std::string& phoneNo, const std::string& appName, const std::string& appVer);
  int32_t registerCheckUpSmsState(const std::string& phoneNo);
  int32_t registerResendSms();
  int32_t registerSubmitSmsCode(const std::string& code);
  int32_t registerGetAccount(const std::string& password);
  bool registerEmailHandleOpenURL(const std::string& url);
  std::optional<std::string> phoneNoForReg() const;

  // OrvoTranCallbackProtocol
  void tranSuccessWithData(const platform::Data& data) override;
  void tranFailed(int32_t result, const std::optional<std::string>& msg) override;

 private:
  void jump(OrvoRegisterDelegate& delegate, const RegisterCmd& record);
  // The shared platform information this object acquired: the one it gives back when it goes.
  std::shared_ptr<OrvoPlatformInfo> platformInfoHeld_;
};
