#pragma once
// Approval, from a device where an account is logged in, of another client's login by QR code:
// the code's key is verified with the account server (which names the application that asks),
// then confirmed. Both requests carry the account's TGT ticket and ride the transfer channel under
// role 114 with the account's ST ticket; the outcome reaches the delegate.
//
// Only codes whose text starts with "http://" and the configured login host
// (OrvoServiceSettings::qrCodeLoginHost) are read, and confirm is accepted only for the code
// whose key was verified.
//
// Request results: 0 sent (one delegate call follows); 2 no key in the code text, or no ST ticket
// for the account and appid; 6 not allowed in the current state (verify needs idle, confirm the
// verified code) or the channel busy; 17 no TGT ticket, the request cannot be encoded, or the
// channel refused the data; 1, 18 the channel's other results. A refused request leaves the
// service as it was before the call. Main thread only.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "KynSDK/extern/OrvoSDK/Common/OrvoSdkFacade.h"
#include "KynSDK/extern/OrvoSDK/Services/QRCodeDelegate.h"
#include "KynSDK/extern/OrvoSDK/Tran/OrvoTranCallbackProtocol.h"
#include "platform/foundation/Data.h"

class OrvoTranSdk;
class MemSig;
class QRCodeCmd;

class OrvoPlatformInfo;

class QRCodeSdk : public OrvoTranCallbackProtocol, public std::enable_shared_from_this<QRCodeSdk> {
 public:
  static constexpr uint32_t kRole = 114;
  static constexpr size_t kBufferCapacity = 512;
  static constexpr size_t kKeyBufferLength = 64;
  enum State : int32_t { kIdle = 0, kVerifySent = 1, kVerified = 2 };

  // initWithQRCodeSdk:andDelegate: (neither is owned).
  static std::shared_ptr<QRCodeSdk> initWithQRCodeSdk(std::weak_ptr<OrvoSdkFacade> orvoSdk,
                                                      std::weak_ptr<QRCodeDelegate> delegate);
  QRCodeSdk();
  ~QRCodeSdk() override;
  QRCodeSdk(const QRCodeSdk&) = delete;
  QRCodeSdk& operator=(const QRCodeSdk&) = delete;

  // The key a login QR code carries, or none.
  static std::optional<platform::Data> parseQRCode(const std::optional<std::string>& text);
  static bool isValiedLoginQRCode(const std::optional<std::string>& text);
  // The appid the code names ("f=" in its query), 0 when none.
  static uint32_t getAppidByLoginQRCode(const std::optional<std::string>& text);

  int32_t verifyQRCode(const std::optional<std::string>& code, const std::string& account, uint32_t appid);
  // A TLV of the last verify reply, until a confirm replaces the command.
  std::optional<platform::Data> getVerifyTlvDataBy(int32_t tag) const;
  // Queues a TLV (tags 1 to 64) for the next confirm; a queued tag is replaced.
  bool addConfirmUploadTlv(int32_t tag, const std::optional<platform::Data>& data);
  // `tag` 1 to 63 adds one more TLV with `data`; other tags add none.
  int32_t confirmQRCode(const std::optional<std::string>& code, int32_t tag, const std::optional<platform::Data>& data);

  int32_t state() const { return state_; }
  const std::shared_ptr<QRCodeCmd>& qrCodeCmd() const { return qrCodeCmd_; }

  // OrvoTranCallbackProtocol
  void tranSuccessWithData(const platform::Data& data) override;
  void tranFailed(int32_t result, const std::optional<std::string>& msg) override;

 private:
  // Encodes and sends the command; on any refusal puts back state and command.
  int32_t encodeAndSend(const std::shared_ptr<QRCodeCmd>& command, int32_t previousState,
                        std::shared_ptr<QRCodeCmd> previousCommand);
  void failed(const std::optional<std::string>& msg);

  std::weak_ptr<QRCodeDelegate> delegate_;
  std::weak_ptr<OrvoSdkFacade> orvoSdk_;
  std::shared_ptr<OrvoTranSdk> tranSdk_;
  uint64_t ddwAccountUin_ = 0;
  std::shared_ptr<MemSig> accountTGTSig_;
  platform::Data verifiedKey_;
  int32_t state_ = kIdle;
  std::shared_ptr<QRCodeCmd> qrCodeCmd_;
  std::map<uint16_t, platform::Data> uploadTlvDataDic_;
  // The shared platform information this object acquired: the one it gives back when it goes.
  std::shared_ptr<OrvoPlatformInfo> platformInfoHeld_;
};
