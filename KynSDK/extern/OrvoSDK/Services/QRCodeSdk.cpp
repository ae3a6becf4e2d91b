/*
 * Drives QR-code approval. Static helpers read the key ("k=") and appid ("f=") out of the code's
 * URL. verifyQRCode finds the account's TGT ticket and sends a verify command; confirmQRCode sends
 * a confirm for the same key with the queued TLVs. state_ goes from idle to verify-sent when a
 * verify goes out, to verified on a successful verify reply, and back to idle on any confirm
 * reply, refusal or failure. qrCodeCmd_ holds the command that tranSuccessWithData decodes the
 * reply into before reporting to the delegate; a send that does not go out restores the earlier
 * state and command.
 */
#include "KynSDK/extern/OrvoSDK/Services/QRCodeSdk.h"

#include <fmt/format.h>

#include <cstdlib>

#include "KynSDK/extern/OrvoSDK/Common/OrvoPlatformInfo.h"
#include "KynSDK/extern/OrvoSDK/Log/OrvoLog.h"
#include "KynSDK/extern/OrvoSDK/Services/OrvoServiceSettings.h"
#include "KynSDK/extern/OrvoSDK/Services/OrvoServiceUrl.h"
#include "KynSDK/extern/OrvoSDK/Services/QRCodeCmd_0x3.h"
#include "KynSDK/extern/OrvoSDK/Services/QRCodeCmd_0x4.h"
#include "KynSDK/extern/OrvoSDK/Sig/MemSig.h"
#include "KynSDK/extern/OrvoSDK/Tran/OrvoTranSdk.h"
#include "KynSDK/extern/OrvoSDK/Util/OrvoBase64.h"

namespace {
// Returns the channel's busy result (6 in the header's table) for a request made in the wrong
// state.
int32_t qrCodeSdkBusy() {
  ORVO_LOG(2, "Has in Process, return error");
  return OrvoTranSdk::kBusy;
}

// The refused-verify message chosen by the result byte when the reply's own is unreadable.
std::string refusedVerifyMessage(uint8_t result) {
  // Any result byte not listed, including 0, falls to the default text.
  switch (result) {
    case 0x30:
      return "二维码未认证，请重新获取二维码";
    case 0x11:
      return "二维码已过期，请重新获取二维码";
    case 0x10:
      return "登录失败，请稍后重试";
    default:
      return "请刷新页面重新操作";
  }
}

// The account's TGT ticket for the appid, as the facade files it.
std::shared_ptr<MemSig> tgtFor(const OrvoSdkFacade& facade, const std::shared_ptr<OrvoUserInfo>& info, uint32_t appid) {
  // No user info, or no entry for the account's uin, gives no ticket, which verifyQRCode turns
  // into kNoData.
  if (!info) return nullptr;
  const auto sigs = facade.sdkSigDictionary();
  // The dictionary is keyed by the uin as decimal text: uin 10001 is looked up as "10001".
  auto found = sigs.find(fmt::format("{}", info->dwUserUin()));
  if (found == sigs.end() || !found->second) return nullptr;
  auto sig = found->second->sigByAppid(appid, "TGT");
  // The name is checked again, so a ticket of another kind filed under the appid is not used as
  // the TGT.
  if (!sig || sig->sigName() != "TGT") return nullptr;
  return sig;
}
}  // namespace

QRCodeSdk::QRCodeSdk() {
  // Acquired here and released in the destructor, so each live service holds the shared platform
  // information.
  platformInfoHeld_ = orvo_platform_info_acquire();
}

QRCodeSdk::~QRCodeSdk() {
  // The channel is dropped first, while the platform information is still held.
  tranSdk_.reset();
  orvo_platform_info_release(platformInfoHeld_);
}

std::shared_ptr<QRCodeSdk> QRCodeSdk::initWithQRCodeSdk(std::weak_ptr<OrvoSdkFacade> orvoSdk,
                                                        std::weak_ptr<QRCodeDelegate> delegate) {
  // A factory is used because the channel is given the new shared_ptr as its callback, and that
  // pointer exists only after make_shared.
  auto sdk = std::make_shared<QRCodeSdk>();
  sdk->delegate_ = std::move(delegate);
  sdk->orvoSdk_ = orvoSdk;
  // orvoSdk is moved only after its copy has been stored in orvoSdk_.
  sdk->tranSdk_ = OrvoTranSdk::initWithOrvoSdk(std::move(orvoSdk), sdk);
  return sdk;
}

std::optional<platform::Data> QRCodeSdk::parseQRCode(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  // The code must name the login host itself: its text starts with the scheme and host, and the
  // host ends there.
  const std::string host = OrvoServiceSettings::qrCodeLoginHost();
  const std::string prefix = "http://" + host;
  auto url = OrvoServiceUrl::parse(*text);
  if (text->compare(0, prefix.size(), prefix) != 0 || !url || url->scheme() != "http" || url->host() != host) {
    ORVO_LOG(2, "QR code is not a login code ({} bytes), return NO", text->size());
    return std::nullopt;
  }
  std::optional<std::string> candidate;
  // The value lastComponent gives for "k=" is percent-decoded before the base64 step.
  if (auto raw = url->lastComponent("k=")) {
    candidate = OrvoServiceUrl::percentDecode(*raw);
    ORVO_LOG(3, "scanKey of {} bytes", raw->size());
  }
  if (!candidate) {
    ORVO_LOG(2, "QR code without a readable key, return NO");
    return std::nullopt;
  }
  // The extra byte gives one zeroed byte past the 64 the decoder may write. capacity goes in as 64
  // and comes back as the decoded length.
  uint8_t out[kKeyBufferLength + 1] = {};
  int32_t capacity = static_cast<int32_t>(kKeyBufferLength);
  // The clamp keeps a text over 2^31-1 bytes from wrapping to a negative length.
  const int32_t length = static_cast<int32_t>(std::min(candidate->size(), size_t{0x7FFFFFFF}));
  ORVO_LOG(4, "inLen = {}", length);
  const int32_t result = base64_decode_url(candidate->data(), length, out, &capacity);
  if (result != 0) {
    ORVO_LOG(2, "base64_decode_url error, iRet = {}", result);
    return std::nullopt;
  }
  ORVO_LOG(3, "iRet = {}, outLen = {}", result, capacity);
  // Only the decoded bytes are returned: a key that decodes to 20 bytes gives 20-byte data.
  return platform::Data(out, out + capacity);
}

bool QRCodeSdk::isValiedLoginQRCode(const std::optional<std::string>& text) {
  // Valid means exactly that a key can be extracted; the appid is not looked at.
  return parseQRCode(text).has_value();
}

uint32_t QRCodeSdk::getAppidByLoginQRCode(const std::optional<std::string>& text) {
  std::optional<std::string> value;
  if (text) {
    if (auto url = OrvoServiceUrl::parse(*text)) {
      if (auto raw = url->lastComponent("f=")) value = OrvoServiceUrl::percentDecode(*raw);
    }
  }
  if (!value) {
    ORVO_LOG(2, "QR code without an appid, return NO");
    return 0;
  }
  ORVO_LOG(3, "appid = {}", *value);
  // strtoll stops at the first non-digit and gives 0 when there is none, so "123abc" gives 123 and
  // "abc" gives 0. The cast keeps the low 32 bits, so "-1" becomes 4294967295.
  const long long number = std::strtoll(value->c_str(), nullptr, 10);
  return static_cast<uint32_t>(static_cast<unsigned long long>(number));
}

int32_t QRCodeSdk::encodeAndSend(const std::shared_ptr<QRCodeCmd>& command, int32_t previousState,
                                 std::shared_ptr<QRCodeCmd> previousCommand) {
  // The command is stored before sending so that tranSuccessWithData decodes into it; it is put
  // back when the send fails.
  qrCodeCmd_ = command;
  platform::Data buffer;
  buffer.reserve(kBufferCapacity);
  int32_t result = OrvoTranSdk::kNoData;
  if (command->encode(buffer) == 0) {
    // Without a channel the result is kNoTicket; an encode failure leaves kNoData.
    result = tranSdk_ ? tranSdk_->sendToOrvoTran(fmt::format("{}", ddwAccountUin_), command->dwAppid(), kRole, buffer)
                      : OrvoTranSdk::kNoTicket;
  }
  if (result != OrvoTranSdk::kSent) {
    ORVO_LOG(2, "QRCode request not sent: {}", result);
    // Any result other than kSent returns state and command to what the caller had.
    state_ = previousState;
    qrCodeCmd_ = std::move(previousCommand);
  }
  return result;
}

int32_t QRCodeSdk::verifyQRCode(const std::optional<std::string>& code, const std::string& account, uint32_t appid) {
  // A verify is accepted only when idle; one already in flight, or a verified code waiting for
  // confirm, blocks it.
  if (state_ != kIdle) return qrCodeSdkBusy();
  auto key = parseQRCode(code);
  // 2 is the header's "no key in the code text" result.
  if (!key) return 2;
  auto facade = orvoSdk_.lock();
  // The facade is held weakly; once it is gone, no ticket can be found.
  if (!facade) return OrvoTranSdk::kNoData;
  auto info = facade->getBasicUserInfo(account);
  auto tgt = tgtFor(*facade, info, appid);
  if (!tgt) {
    ORVO_LOG(2, "No TGT for the account and appid {}", appid);
    return OrvoTranSdk::kNoData;
  }
  // The earlier ticket, uin and key are kept so that a failed send restores them, along with the
  // state that encodeAndSend puts back.
  const auto previousTgt = accountTGTSig_;
  const auto previousUin = ddwAccountUin_;
  const auto previousKey = verifiedKey_;
  accountTGTSig_ = tgt;
  ddwAccountUin_ = info->dwUserUin();
  verifiedKey_ = *key;
  // State is set before the send; encodeAndSend returns it to kIdle if the send fails.
  state_ = kVerifySent;
  ORVO_LOG(3, "submitQRCode enter");

  auto command = std::make_shared<QRCodeCmd_0x3>();
  command->SetPkgCmd(command->wCmd());
  command->SetPkgUin(ddwAccountUin_);
  auto platformInfo = orvo_platform_info_shared();
  command->SetPkgClientIP(platformInfo ? platformInfo->clientIp() : 0);
  command->setDwAppid(tgt->dwAppid());
  command->setDdwUin(ddwAccountUin_);
  command->setQrCodeSig(*key);
  command->setClientSt(tgt->sig());
  // Without platform information the GUID is 16 zero bytes.
  command->setGuid(platformInfo ? platformInfo->guid() : platform::Data(16, 0));
  // Tag 3 is the one reply TLV asked for; getVerifyTlvDataBy(3) reads it after a successful reply.
  command->addReqTlv(3);
  // The current command is passed as the one to restore, so a failed send leaves the earlier reply
  // readable.
  const int32_t result = encodeAndSend(command, kIdle, qrCodeCmd_);
  if (result != OrvoTranSdk::kSent) {
    accountTGTSig_ = previousTgt;
    ddwAccountUin_ = previousUin;
    verifiedKey_ = previousKey;
  }
  return result;
}

std::optional<platform::Data> QRCodeSdk::getVerifyTlvDataBy(int32_t tag) const {
  // Only a verify command holds reply TLVs; once a confirm command is stored, the cast fails and
  // nothing is returned.
  auto verify = std::dynamic_pointer_cast<QRCodeCmd_0x3>(qrCodeCmd_);
  // Tags outside the u16 range are refused before the cast, so 65539 cannot wrap to 3.
  if (!verify || tag < 0 || tag > 0xFFFF) return std::nullopt;
  auto found = verify->rspTlvDataDic().find(static_cast<uint16_t>(tag));
  if (found == verify->rspTlvDataDic().end()) return std::nullopt;
  return found->second;
}

bool QRCodeSdk::addConfirmUploadTlv(int32_t tag, const std::optional<platform::Data>& data) {
  // Tag 0, negative tags, tags over 64 and absent data are all refused with false.
  if (tag < 1 || tag > 64 || !data) return false;
  uploadTlvDataDic_[static_cast<uint16_t>(tag)] = *data;
  return true;
}

int32_t QRCodeSdk::confirmQRCode(const std::optional<std::string>& code, int32_t tag,
                                 const std::optional<platform::Data>& data) {
  // State stays kVerified while a confirm is out, so a second confirm is held back by the
  // channel's isInTranProcess check.
  if (state_ != kVerified || (tranSdk_ && tranSdk_->isInTranProcess())) return qrCodeSdkBusy();
  ORVO_LOG(3, "submitQRCode enter");
  auto key = parseQRCode(code);
  if (!key) return 2;
  // Only the code that was verified may be confirmed.
  if (*key != verifiedKey_ || !accountTGTSig_) {
    ORVO_LOG(2, "QR code is not the verified one, return error");
    return OrvoTranSdk::kBusy;
  }
  auto command = std::make_shared<QRCodeCmd_0x4>();
  command->SetPkgCmd(command->wCmd());
  command->SetPkgUin(ddwAccountUin_);
  auto platformInfo = orvo_platform_info_shared();
  command->SetPkgClientIP(platformInfo ? platformInfo->clientIp() : 0);
  // The account, appid, key and ticket all come from the verify, not from the caller.
  command->setDwAppid(accountTGTSig_->dwAppid());
  command->setDdwUin(ddwAccountUin_);
  command->setQrCodeSig(verifiedKey_);
  command->setClientSt(accountTGTSig_->sig());
  // Queued TLVs go in first; the call's own tag then replaces a queued one with the same tag.
  command->setTlvDic(uploadTlvDataDic_);
  if (tag >= 1 && tag <= 63) command->setTlv(static_cast<uint16_t>(tag), data);
  // State stays kVerified whether or not the send succeeds; on failure only the command is put
  // back.
  const int32_t result = encodeAndSend(command, kVerified, qrCodeCmd_);
  // The queue is spent only by a confirm that went out.
  if (result == OrvoTranSdk::kSent) uploadTlvDataDic_.clear();
  return result;
}

void QRCodeSdk::failed(const std::optional<std::string>& msg) {
  // Any failure returns to idle, which also ends a verified code that was waiting for confirm.
  state_ = kIdle;
  if (auto delegate = delegate_.lock()) delegate->qrCodeFailed(17, msg);
}

void QRCodeSdk::tranSuccessWithData(const platform::Data& data) {
  ORVO_LOG(3, "qrCode pkg return {} bytes", data.size());
  auto command = qrCodeCmd_;
  // Idle means no reply is awaited, even when an older command is still stored for
  // getVerifyTlvDataBy.
  if (!command || state_ == kIdle) {
    ORVO_LOG(2, "qrCode reply without a request, dropped");
    return;
  }
  const uint8_t* cursor = data.data();
  int32_t left = static_cast<int32_t>(data.size());
  // An unreadable reply reports 17 through qrCodeFailed and returns to idle.
  if (command->decode(&cursor, &left) != 0) return failed(std::nullopt);
  ORVO_LOG(3, "qrCode rsp cmd=0x{:x}", command->PkgCmd());
  auto delegate = delegate_.lock();
  const uint8_t result = command->cResult();
  // The stored command decides which report is made; a confirm reply always ends in idle, whether
  // it succeeded or not.
  if (command->wCmd() == QRCodeCmd_0x4::kCmd) {
    state_ = kIdle;
    if (!delegate) return;
    // A confirm refusal reports 16 with the reply's own message, which may be absent.
    if (result != 0) return delegate->qrCodeConfirm_failed(16, command->errMsg());
    return delegate->qrCodeConfirm_succ(command->dwStTime(), command->appName());
  }
  if (result != 0) {
    state_ = kIdle;
    // The reply's own message is used when present; only when it is absent is the text chosen by
    // the result byte.
    const std::string message = command->errMsg().value_or(refusedVerifyMessage(result));
    if (delegate) delegate->qrCodeVerify_failed(16, message);
    return;
  }
  // Only a successful verify reaches kVerified, which confirmQRCode requires.
  state_ = kVerified;
  if (delegate) delegate->qrCodeVerify_succ(command->dwStTime(), command->appName());
}

void QRCodeSdk::tranFailed(int32_t result, const std::optional<std::string>& msg) {
  ORVO_LOG(2, "iQRCodeState = {}, tran result {}", state_, result);
  // A channel failure of either request is reported through qrCodeFailed with 17, not through the
  // verify or confirm failure callbacks.
  failed(msg);
}
