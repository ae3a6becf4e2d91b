/*
 * Holds the single registration of the process and runs the steps both registration facades share.
 * begin makes a new facade the owner of a fresh channel and clears what the previous registration
 * left; each step method fills one request record and passes it to send, which makes it current,
 * encodes it and hands it to the channel. When the channel does not report the record sent, send
 * puts the previous current record back and sets the step to the value its caller passes, and the
 * step methods restore the type and phone number they changed. end drops the channel only for the
 * facade that owns it.
 */
#include "KynSDK/extern/OrvoSDK/Services/OrvoRegisterState.h"

#include "KynSDK/extern/OrvoSDK/Common/OrvoPlatformInfo.h"
#include "KynSDK/extern/OrvoSDK/Log/OrvoLog.h"
#include "KynSDK/extern/OrvoSDK/Services/RegisterCmd_0x1.h"
#include "KynSDK/extern/OrvoSDK/Services/RegisterCmd_0x4.h"
#include "KynSDK/extern/OrvoSDK/Services/RegisterCmd_0x7.h"
#include "platform/foundation/Immortal.h"

OrvoRegisterState& OrvoRegisterState::shared() {
  // Never destroyed: threads may still use it while the process exits.
  static platform::Immortal<OrvoRegisterState> stateHolder;
  OrvoRegisterState& state = *stateHolder;
  return state;
}

void OrvoRegisterState::resetForTesting() {
  // Assigns a default-constructed state over the shared one, so every field, channel, delegates
  // and settings included, returns to its initializer and the old channel reference is released.
  shared() = OrvoRegisterState{};
}

int32_t OrvoRegisterState::send(const std::shared_ptr<RegisterCmd>& record, int32_t previousStep) {
  // Kept so a refused request can reinstate the record that actually went out last.
  auto previous = regNowCmd;
  regNowCmd = record;
  platform::Data buffer;
  buffer.reserve(kBufferCapacity);
  // Stays the answer when encoding fails or when no channel has been begun yet.
  int32_t result = OrvoTranSdk::kNoData;
  if (record->encode(buffer) == 0) {
    result = regTranSdk ? regTranSdk->sendToOrvoTran(0u, kRole, buffer) : OrvoTranSdk::kNoData;
  } else {
    ORVO_LOG(2, "Register request cannot be encoded");
  }
  // Any result other than kSent counts as refused, so hasToken and resendSms keep reading the
  // token of the last record that was sent.
  if (result != OrvoTranSdk::kSent) {
    ORVO_LOG(2, "Register request not sent: {}", result);
    regNowCmd = std::move(previous);
    regStep = previousStep;
  }
  return result;
}

void OrvoRegisterState::reset() {
  regConfirmedAccount.clear();
  regSmsCode.reset();
  regNowCmd.reset();
  regPhoneNo.reset();
  regType = 0;
  regStep = 0;
  // Also resets the channel's own progress, when a channel exists.
  if (regTranSdk) regTranSdk->resetTranProcess();
}

void OrvoRegisterState::begin(std::weak_ptr<OrvoSdkFacade> orvoSdk, int32_t country, int32_t lang, uint32_t appid,
                              const std::shared_ptr<OrvoTranCallbackProtocol>& owner) {
  // The previous facade's channel is reset before it is replaced.
  if (regTranSdk) regTranSdk->resetTranProcess();
  // Country and language are cut to one byte: 300 becomes 44.
  regCountry = static_cast<uint8_t>(country);
  regLang = static_cast<uint8_t>(lang);
  regAppid = appid;
  regDelegate.reset();
  regStepDelegate.reset();
  regTranSdk = OrvoTranSdk::initWithOrvoSdk(std::move(orvoSdk), owner);
  // Only the raw address is kept, for end to compare; it does not keep the owner alive.
  regTranOwner = owner.get();
  regConfirmedAccount.clear();
  regSmsCode.reset();
  regNowCmd.reset();
  regPhoneNo.reset();
  regAppUrl.reset();
  regStep = 0;
  regType = 0;
}

void OrvoRegisterState::end(const void* owner) {
  // A facade from an earlier begin that goes away after a newer one took over returns here,
  // leaving the newer channel alone.
  if (regTranOwner != owner) return;
  regTranSdk.reset();
  regTranOwner = nullptr;
  regNowCmd.reset();
}

// Both refusals answer kBusy; only the log line tells the cause apart.
int32_t OrvoRegisterState::refuseBusy() {
  ORVO_LOG(2, "Has in Process, return error");
  return OrvoTranSdk::kBusy;
}

int32_t OrvoRegisterState::refuseToken() {
  ORVO_LOG(2, "Token error, return error");
  return OrvoTranSdk::kBusy;
}

int32_t OrvoRegisterState::checkAccount(const std::string& account, int32_t type, uint16_t version) {
  const auto previousType = regType;
  const auto previousPhone = regPhoneNo;
  // The step is 7 while the check is in flight; a refused send sets it to 0, and type and phone
  // number are restored below.
  regStep = 7;
  ORVO_LOG(3, "registerCheckAccount enter");
  auto record = std::make_shared<RegisterCmd_0x7>();
  record->setWVer(version);
  record->setCQueryType(static_cast<uint8_t>(type));
  record->setQueryStr(account);
  record->setDwAppid(regAppid);
  regType = type;
  // The checked account goes into regPhoneNo whatever its type, e-mail address included.
  regPhoneNo = account;
  const int32_t result = send(record, 0);
  if (result != OrvoTranSdk::kSent) {
    regType = previousType;
    regPhoneNo = previousPhone;
  }
  return result;
}

int32_t OrvoRegisterState::submitPhoneNo(const std::string& phoneNo, const std::string& appName,
                                         const std::string& appVer, uint16_t version) {
  // After an account check (regType not 0) an account must have been confirmed first, and for type
  // 1 the number must equal it exactly: a confirmed "+15550100" refuses "15550100".
  if (regType != 0) {
    if (regConfirmedAccount.empty()) {
      ORVO_LOG(2, "check phone and ID account fail");
      return OrvoTranSdk::kBusy;
    }
    if (regType == 1 && phoneNo != regConfirmedAccount) {
      ORVO_LOG(2, "phone and account are not the same");
      return OrvoTranSdk::kBusy;
    }
  }
  const auto previousPhone = regPhoneNo;
  // A number already held, such as the account from checkAccount, is kept; only a registration
  // without one adopts this number.
  if (!regPhoneNo) regPhoneNo = phoneNo;
  regStep = 1;
  ORVO_LOG(3, "registerSubmitPhoneNo enter");
  auto record = std::make_shared<RegisterCmd_0x1>();
  record->setWVer(version);
  record->setPhoneNo(phoneNo);
  record->setAppName(appName);
  record->setAppVer(appVer);
  auto info = orvo_platform_info_shared();
  // The OS version is sent empty when no shared platform information is available.
  record->setOsVer(info ? info->iosVer() : std::string());
  record->setCCountry(regCountry);
  record->setCLang(regLang);
  record->setCSigType(regPicType);
  record->setDwClientIp(0);
  record->setDwAppid(regAppid);
  const int32_t result = send(record, 0);
  if (result != OrvoTranSdk::kSent) regPhoneNo = previousPhone;
  return result;
}

// Reuses the token of the current record and reads it without a check, so callers must have
// confirmed hasToken first.
int32_t OrvoRegisterState::resendSms(uint16_t version) {
  regStep = 4;
  auto record = std::make_shared<RegisterCmd_0x4>();
  record->setWVer(version);
  record->setTokenData(regNowCmd->tokenData());
  return send(record, 0);
}
