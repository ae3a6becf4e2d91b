#include "KynSDK/extern/OrvoSDK/Services/QRCodeSdk.h"

#include "KynSDK/extern/OrvoSDK/Common/OrvoPlatformInfo.h"
#include "KynSDK/extern/OrvoSDK/Facade/OrvoSdk.h"
#include "KynSDK/extern/OrvoSDK/Sig/MemSig.h"
#include "KynSDK/extern/OrvoSDK/Tran/OrvoTranSdk.h"

QRCodeSdk::QRCodeSdk() {
  orvo_platform_info_acquire();
}

QRCodeSdk::~QRCodeSdk() {
  orvo_platform_info_release();
}

std::shared_ptr<QRCodeSdk> QRCodeSdk::initWithQRCodeSdk(std::weak_ptr<OrvoSdk> orvoSdk,
                                                        std::weak_ptr<QRCodeDelegate> delegate) {
  auto sdk = std::make_shared<QRCodeSdk>();
  sdk->delegate_ = std::move(delegate);
  sdk->orvoSdk_ = orvoSdk;
  std::weak_ptr<OrvoSdkFacade> facade = orvoSdk.lock();
  sdk->tranSdk_ = OrvoTranSdk::initWithOrvoSdk(facade, sdk);
  return sdk;
}

std::optional<platform::Data> QRCodeSdk::parseQRCode(const std::optional<std::string>&) {
  return std::nullopt;
}
bool QRCodeSdk::isValiedLoginQRCode(const std::optional<std::string>& text) {
  return parseQRCode(text).has_value();
}
uint32_t QRCodeSdk::getAppidByLoginQRCode(const std::optional<std::string>&) {
  return 0;
}
int32_t QRCodeSdk::verifyQRCode(const std::optional<std::string>&, const std::string&, uint32_t) {
  return 2;
}
std::optional<platform::Data> QRCodeSdk::getVerifyTlvDataBy(int32_t) const {
  return std::nullopt;
}
bool QRCodeSdk::addConfirmUploadTlv(int32_t, const std::optional<platform::Data>&) {
  return false;
}
int32_t QRCodeSdk::confirmQRCode(const std::optional<std::string>&, int32_t, const std::optional<platform::Data>&) {
  return 6;
}
void QRCodeSdk::tranSuccessWithData(const platform::Data&) {}
void QRCodeSdk::tranFailed(int32_t, const std::optional<std::string>&) {}
