#pragma once
// KynRegisterSdk: registration of a new account by phone number under the network service's own
// name: the account SDK's registration service on the facade the login bridge holds, for China
// (country code 86, language 2). Every step is passed on unchanged and answers the account SDK's
// result.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class OrvoRegisterDelegate;
class OrvoRegisterSdk_v2;

class KynRegisterSdk {
 public:
  static constexpr int32_t kCountry = 86;
  static constexpr int32_t kLanguage = 2;

  // initWithInfo:andDelegate: (the delegate is not owned).
  KynRegisterSdk(uint32_t appid, std::weak_ptr<OrvoRegisterDelegate> delegate);
  ~KynRegisterSdk();
  KynRegisterSdk(const KynRegisterSdk&) = delete;
  KynRegisterSdk& operator=(const KynRegisterSdk&) = delete;

  void setAppUrl(const std::string& url);
  void setPicType(int32_t type);
  void resetRegProcess();
  int32_t registerCheckAccount(const std::string& account, int32_t type);
  int32_t registerSubmitPhoneNo(const std::string& phoneNo, const std::string& appName, const std::string& appVer);
  int32_t registerCheckUpSmsState(const std::string& phoneNo);
  int32_t registerResendSms();
  int32_t registerSubmitSmsCode(const std::string& code);
  int32_t registerGetAccount(const std::string& password);
  bool registerEmailHandleOpenURL(const std::string& url);
  std::optional<std::string> phoneNoForReg() const;

  const std::shared_ptr<OrvoRegisterSdk_v2>& real_registerSdk() const { return realRegisterSdk_; }

 private:
  std::shared_ptr<OrvoRegisterSdk_v2> realRegisterSdk_;
};
