/*
 * Wraps the account SDK's phone registration service. The constructor builds that service on the
 * shared login manager's facade with the fixed country and language, and each later call forwards
 * its arguments and returns the service's result. Every method uses the service object without
 * checking it, so each call relies on the constructor having obtained one.
 */
#include "KynSDK/LoginMgr/KynRegisterSdk.h"

#include "KynSDK/LoginMgr/LoginMgr.h"
#include "KynSDK/extern/OrvoSDK/Facade/OrvoSdk_v2.h"
#include "KynSDK/extern/OrvoSDK/Services/OrvoRegisterSdk_v2.h"

KynRegisterSdk::KynRegisterSdk(uint32_t appid, std::weak_ptr<OrvoRegisterDelegate> delegate) {
  std::shared_ptr<OrvoSdkFacade> facade = LoginMgr::sharedInstance()->getOrvoSdk();
  // The delegate is moved into the service as a weak reference, so the service reports to the app
  // without owning it.
  realRegisterSdk_ = OrvoRegisterSdk_v2::initWithRegOrvoSdk(facade, kCountry, kLanguage, appid, std::move(delegate));
}

KynRegisterSdk::~KynRegisterSdk() {
  // The service is released explicitly here, before the object goes away.
  realRegisterSdk_.reset();
}

void KynRegisterSdk::setAppUrl(const std::string& url) {
  realRegisterSdk_->setAppUrl(url);
}

void KynRegisterSdk::setPicType(int32_t type) {
  realRegisterSdk_->setPicType(type);
}

// Sends the reset to the service so a new registration can start from its first step.
void KynRegisterSdk::resetRegProcess() {
  realRegisterSdk_->resetRegProcess();
}

// Returns the service's result code unchanged; this object adds no checks of its own.
int32_t KynRegisterSdk::registerCheckAccount(const std::string& account, int32_t type) {
  return realRegisterSdk_->registerCheckAccount(account, type);
}

int32_t KynRegisterSdk::registerSubmitPhoneNo(const std::string& phoneNo, const std::string& appName,
                                              const std::string& appVer) {
  return realRegisterSdk_->registerSubmitPhoneNo(phoneNo, appName, appVer);
}

int32_t KynRegisterSdk::registerCheckUpSmsState(const std::string& phoneNo) {
  return realRegisterSdk_->registerCheckUpSmsState(phoneNo);
}

int32_t KynRegisterSdk::registerResendSms() {
  return realRegisterSdk_->registerResendSms();
}

int32_t KynRegisterSdk::registerSubmitSmsCode(const std::string& code) {
  return realRegisterSdk_->registerSubmitSmsCode(code);
}

int32_t KynRegisterSdk::registerGetAccount(const std::string& password) {
  return realRegisterSdk_->registerGetAccount(password);
}

bool KynRegisterSdk::registerEmailHandleOpenURL(const std::string& url) {
  // Returns the service's answer on whether it handled the URL.
  return realRegisterSdk_->registerEmailHandleOpenURL(url);
}

std::optional<std::string> KynRegisterSdk::phoneNoForReg() const {
  // The phone number comes from the service, which may report none.
  return realRegisterSdk_->phoneNoForReg();
}
