/*
 * Wraps the account SDK's QR-code service. The constructor creates that service on the facade held
 * by the shared login manager, creating the manager first if there is none yet. Requests go
 * straight through to that service, and each report this object receives goes to the app's
 * delegate if that delegate still exists.
 */
#include "KynSDK/LoginMgr/KynQRCodeSdk.h"

#include "KynSDK/LoginMgr/LoginMgr.h"
#include "KynSDK/extern/OrvoSDK/Facade/OrvoSdk_v2.h"
#include "KynSDK/extern/OrvoSDK/Services/QRCodeSdk.h"

KynQRCodeSdk::KynQRCodeSdk(std::weak_ptr<QRCodeDelegate> delegate) : qrDelegate_(std::move(delegate)) {
  std::shared_ptr<OrvoSdkFacade> facade = LoginMgr::sharedInstance()->getOrvoSdk();
  // The service receives the same weak delegate as this object, so neither keeps the app's
  // delegate alive.
  realQrCodeSdk_ = QRCodeSdk::initWithQRCodeSdk(facade, qrDelegate_);
}

KynQRCodeSdk::~KynQRCodeSdk() = default;

int32_t KynQRCodeSdk::verifyQRCode(const std::optional<std::string>& code, const std::string& account) {
  // The login manager's fixed app id is always supplied, so callers pass only the code and the
  // account.
  return realQrCodeSdk_->verifyQRCode(code, account, LoginMgr::kAppid);
}

int32_t KynQRCodeSdk::confirmQRCode(const std::optional<std::string>& code, const std::optional<platform::Data>& data) {
  // The middle argument is always 0 here; code and data pass through as given, including when
  // empty.
  return realQrCodeSdk_->confirmQRCode(code, 0, data);
}

void KynQRCodeSdk::qrCodeVerify_succ(uint32_t stTime, const Text& appName) {
  // If the delegate has already been destroyed, the report is dropped.
  if (auto delegate = qrDelegate_.lock()) delegate->qrCodeVerify_succ(stTime, appName);
}

void KynQRCodeSdk::qrCodeVerify_failed(int32_t code, const Text& msg) {
  if (auto delegate = qrDelegate_.lock()) delegate->qrCodeVerify_failed(code, msg);
}

void KynQRCodeSdk::qrCodeConfirm_succ(uint32_t stTime, const Text& appName) {
  if (auto delegate = qrDelegate_.lock()) delegate->qrCodeConfirm_succ(stTime, appName);
}

void KynQRCodeSdk::qrCodeConfirm_failed(int32_t code, const Text& msg) {
  if (auto delegate = qrDelegate_.lock()) delegate->qrCodeConfirm_failed(code, msg);
}

void KynQRCodeSdk::qrCodeFailed(int32_t code, const Text& msg) {
  if (auto delegate = qrDelegate_.lock()) delegate->qrCodeFailed(code, msg);
}
