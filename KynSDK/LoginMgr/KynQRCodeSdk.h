#pragma once
// KynQRCodeSdk: approval of another client's QR-code login under the network service's own name.
// It creates the account SDK's QR-code service on the facade the login bridge holds, with the
// app's delegate, so the account SDK reports to the app directly; the same reports reaching this
// object are passed on unchanged.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "KynSDK/extern/OrvoSDK/Services/QRCodeDelegate.h"
#include "platform/foundation/Data.h"

class QRCodeSdk;

class KynQRCodeSdk : public QRCodeDelegate {
 public:
  // initWithQRCodeSdk: (the delegate is not owned).
  explicit KynQRCodeSdk(std::weak_ptr<QRCodeDelegate> delegate);
  ~KynQRCodeSdk() override;

  // The account SDK's result code (0 sent).
  int32_t verifyQRCode(const std::optional<std::string>& code, const std::string& account);
  int32_t confirmQRCode(const std::optional<std::string>& code, const std::optional<platform::Data>& data);

  void qrCodeVerify_succ(uint32_t stTime, const Text& appName) override;
  void qrCodeVerify_failed(int32_t code, const Text& msg) override;
  void qrCodeConfirm_succ(uint32_t stTime, const Text& appName) override;
  void qrCodeConfirm_failed(int32_t code, const Text& msg) override;
  void qrCodeFailed(int32_t code, const Text& msg) override;

  const std::shared_ptr<QRCodeSdk>& real_qrCodeSdk() const { return realQrCodeSdk_; }

 private:
  std::shared_ptr<QRCodeSdk> realQrCodeSdk_;
  std::weak_ptr<QRCodeDelegate> qrDelegate_;
};
