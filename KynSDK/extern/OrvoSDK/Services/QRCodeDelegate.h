#pragma once
// What the QR-code login service reports, once per request that went out, on the main thread.
// Codes: 16 the server refused (verify or confirm), 17 the exchange failed (unreadable reply,
// a reply for another command, or a channel failure).

#include <cstdint>
#include <optional>
#include <string>

class QRCodeDelegate {
 public:
  using Text = std::optional<std::string>;
  virtual ~QRCodeDelegate() = default;
  // The code is valid; confirmQRCode may follow.
  virtual void qrCodeVerify_succ(uint32_t stTime, const Text& appName) = 0;
  virtual void qrCodeVerify_failed(int32_t code, const Text& msg) = 0;
  // The login of the other client is approved.
  virtual void qrCodeConfirm_succ(uint32_t stTime, const Text& appName) = 0;
  virtual void qrCodeConfirm_failed(int32_t code, const Text& msg) = 0;
  virtual void qrCodeFailed(int32_t code, const Text& msg) = 0;
};
