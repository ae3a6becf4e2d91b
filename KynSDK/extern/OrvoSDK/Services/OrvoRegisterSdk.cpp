/*
 * Drives the first-generation registration through the one process-wide OrvoRegisterState. Each
 * step checks the shared step number and token, builds a RegisterCmd record from the current
 * record's token and hands it to the state's send. The channel's reply comes back through
 * tranSuccessWithData, which decodes it into that same current record and checks that the command
 * number did not change. It then turns the command and reply code into the next step number plus
 * one OrvoRegisterStepDelegate call. Step 0 is idle, 2 and 3 mean the picture or up-SMS step
 * waits, and 5 is set while a code or account request is out.
 */
#include "KynSDK/extern/OrvoSDK/Services/OrvoRegisterSdk.h"

#include <fmt/format.h>

#include "KynSDK/extern/OrvoSDK/Common/OrvoPlatformInfo.h"
#include "KynSDK/extern/OrvoSDK/Log/OrvoLog.h"
#include "KynSDK/extern/OrvoSDK/Services/OrvoRegisterState.h"
#include "KynSDK/extern/OrvoSDK/Services/RegisterCmd_0x1.h"
#include "KynSDK/extern/OrvoSDK/Services/RegisterCmd_0x2.h"
#include "KynSDK/extern/OrvoSDK/Services/RegisterCmd_0x3.h"
#include "KynSDK/extern/OrvoSDK/Services/RegisterCmd_0x4.h"
#include "KynSDK/extern/OrvoSDK/Services/RegisterCmd_0x5.h"
#include "KynSDK/extern/OrvoSDK/Services/RegisterCmd_0x6.h"
#include "KynSDK/extern/OrvoSDK/Services/RegisterCmd_0x7.h"

namespace {
OrvoRegisterState& orvoRegisterSdkReg() {
  return OrvoRegisterState::shared();
}

int32_t busy() {
  return OrvoRegisterState::refuseBusy();
}

int32_t tokenError() {
  return OrvoRegisterState::refuseToken();
}

// The SMS code a record holds: the records of steps 3, 5 and 6 carry one.
std::optional<std::string> heldSmsCode(const std::shared_ptr<RegisterCmd>& record) {
  // Tries each record type in turn; any other record, or none, yields no code, so
  // registerGetAccount then passes no SMS code.
  if (auto r3 = std::dynamic_pointer_cast<RegisterCmd_0x3>(record)) return r3->msgCode();
  if (auto r5 = std::dynamic_pointer_cast<RegisterCmd_0x5>(record)) return r5->msgCode();
  if (auto r6 = std::dynamic_pointer_cast<RegisterCmd_0x6>(record)) return r6->msgCode();
  return std::nullopt;
}
}  // namespace

OrvoRegisterSdk::OrvoRegisterSdk() {
  // Each facade holds its own acquisition of the shared platform information for its whole life.
  platformInfoHeld_ = orvo_platform_info_acquire();
}

OrvoRegisterSdk::~OrvoRegisterSdk() {
  // Tells the shared registration this facade is going before the acquired platform information is
  // given back.
  orvoRegisterSdkReg().end(this);
  orvo_platform_info_release(platformInfoHeld_);
}

std::shared_ptr<OrvoRegisterSdk> OrvoRegisterSdk::initWithRegOrvoSdk(std::weak_ptr<OrvoSdkFacade> orvoSdk,
                                                                     int32_t country, int32_t lang, uint32_t appid,
                                                                     std::weak_ptr<OrvoRegisterStepDelegate> delegate) {
  auto sdk = std::make_shared<OrvoRegisterSdk>();
  OrvoRegisterState& s = orvoRegisterSdkReg();
  // The step delegate is stored after begin; only this field is read by this facade's replies,
  // while the v2 facade reads regDelegate.
  s.begin(std::move(orvoSdk), country, lang, appid, sdk);
  s.regStepDelegate = std::move(delegate);
  return sdk;
}

void OrvoRegisterSdk::setCountry(int32_t country, int32_t language) {
  // Both values are narrowed to one byte, so a country of 300 is stored as 44.
  orvoRegisterSdkReg().regCountry = static_cast<uint8_t>(country);
  orvoRegisterSdkReg().regLang = static_cast<uint8_t>(language);
}

void OrvoRegisterSdk::setPicType(int32_t type) {
  orvoRegisterSdkReg().regPicType = static_cast<uint8_t>(type);
}

void OrvoRegisterSdk::resetRegProcess() {
  orvoRegisterSdkReg().reset();
}

std::optional<std::string> OrvoRegisterSdk::phoneNoForReg() const {
  return orvoRegisterSdkReg().regPhoneNo;
}

int32_t OrvoRegisterSdk::registerCheckAccount(const std::string& account, int32_t type) {
  OrvoRegisterState& s = orvoRegisterSdkReg();
  // Refused unless no step is pending; the trailing 0 passed to checkAccount and submitPhoneNo is
  // this facade's record version.
  if (s.regStep != 0) return busy();
  return s.checkAccount(account, type, 0);
}

int32_t OrvoRegisterSdk::registerSubmitPhoneNo(const std::string& phoneNo, const std::string& appName,
                                               const std::string& appVer) {
  OrvoRegisterState& s = orvoRegisterSdkReg();
  if (s.regStep != 0) return busy();
  return s.submitPhoneNo(phoneNo, appName, appVer, 0);
}

int32_t OrvoRegisterSdk::registerCheckPicCode(const std::string& code, uint8_t type) {
  OrvoRegisterState& s = orvoRegisterSdkReg();
  // Allowed only while the picture step waits (step 2) and the channel is not mid-transfer; the
  // record reuses the token and picture signature of the record whose reply asked for the picture.
  if (s.regStep != 2 || (s.regTranSdk && s.regTranSdk->isInTranProcess())) return busy();
  if (!s.hasToken()) return tokenError();
  ORVO_LOG(3, "registerCheckPicCode enter");
  auto record = std::make_shared<RegisterCmd_0x2>();
  record->setTokenData(s.regNowCmd->tokenData());
  record->setPicSigData(s.regNowCmd->picSigData());
  record->setVerifyCode(code);
  record->setCType(type);
  return s.send(record, 2);
}

int32_t OrvoRegisterSdk::registerCheckUpSmsState(const std::string& phoneNo) {
  OrvoRegisterState& s = orvoRegisterSdkReg();
  // A query already in flight keeps its record: the reply is read with it.
  if (s.regStep != 3 || (s.regTranSdk && s.regTranSdk->isInTranProcess())) return busy();
  if (!s.hasToken()) return tokenError();
  auto record = std::make_shared<RegisterCmd_0x3>();
  record->setTokenData(s.regNowCmd->tokenData());
  record->setPhoneNo(phoneNo);
  return s.send(record, 3);
}

int32_t OrvoRegisterSdk::registerResendSms() {
  OrvoRegisterState& s = orvoRegisterSdkReg();
  if (s.regStep != 0) return busy();
  if (!s.hasToken()) return tokenError();
  return s.resendSms(0);
}

int32_t OrvoRegisterSdk::registerSubmitSmsCode(const std::string& code) {
  OrvoRegisterState& s = orvoRegisterSdkReg();
  if (s.regStep != 0) return busy();
  if (!s.hasToken()) return tokenError();
  // The step is raised to 5 before sending so every other step is refused until the reply sets it
  // back.
  s.regStep = 5;
  auto record = std::make_shared<RegisterCmd_0x5>();
  record->setTokenData(s.regNowCmd->tokenData());
  record->setMsgCode(code);
  return s.send(record, 0);
}

int32_t OrvoRegisterSdk::registerGetAccount(const std::string& password) {
  OrvoRegisterState& s = orvoRegisterSdkReg();
  if (s.regStep != 0) return busy();
  // Without a token the registration stays idle: no request, nothing waits for a reply.
  if (!s.hasToken()) return tokenError();
  s.regStep = 5;
  auto record = std::make_shared<RegisterCmd_0x6>();
  record->setTokenData(s.regNowCmd->tokenData());
  record->setCLang(s.regLang);
  // The SMS code is whatever the current record holds, found through heldSmsCode; the force flag
  // is the registration type cut to one byte.
  record->setMsgCode(heldSmsCode(s.regNowCmd));
  record->setUserPwd(password);
  record->setRegAccount(s.regConfirmedAccount);
  record->setCForceFlag(static_cast<uint8_t>(s.regType));
  return s.send(record, 0);
}

void OrvoRegisterSdk::tranSuccessWithData(const platform::Data& data) {
  OrvoRegisterState& s = orvoRegisterSdkReg();
  ORVO_LOG(3, "Reg pkg return {} bytes", data.size());
  // The reply is decoded into the record that was sent, so its fields now hold the server's
  // answer; the delegate is locked once for the whole call.
  auto record = s.regNowCmd;
  auto delegate = s.regStepDelegate.lock();
  auto fail = [&](int32_t code, const std::optional<std::string>& msg) {
    s.regStep = 0;
    if (delegate) delegate->regFailed(code, msg);
  };
  if (!record) return fail(17, std::nullopt);
  // The command number is read before decoding, so a reply that decodes to another command is
  // reported as 17, like an unreadable one.
  const uint16_t requested = record->wCmd();
  const uint8_t* cursor = data.data();
  int32_t left = static_cast<int32_t>(data.size());
  if (record->decode(&cursor, &left) != 0) return fail(17, std::nullopt);
  const uint8_t code = record->cReplayCode();
  ORVO_LOG(3, "Reg rsp cmd=0x{:x}, replayCode={}", record->wCmd(), code);
  if (record->wCmd() != requested) return fail(17, std::nullopt);
  const auto& notice = record->noticeInfo();
  // With no live delegate the reply is dropped, but the registration still goes back to idle.
  if (!delegate) {
    s.regStep = 0;
    return;
  }
  switch (record->wCmd()) {
    case 1:
    case 2:
    case 3:
    case 4:
      switch (code) {
        // Commands 1 to 4 share reply codes: 0 done, 1 picture needed (step 2), 2 the user must
        // send an SMS (step 3), 3 jump to a link, 4 SMS not yet received, 5 resend timing; any
        // other code fails with 16 and the notice.
        case 0:
          s.regStep = 0;
          return delegate->regStep1_secc(record->returnInfo());
        case 1:
          s.regStep = 2;
          return delegate->regStep1_needPic(record->picData());
        case 2:
          s.regStep = 3;
          return delegate->regStep1_upSms(record->upSmsNo(), record->upSmsMsg());
        case 3:
          s.regStep = 0;
          return delegate->regStep1_jumpUrl(record->jumpUrl());
        case 4: {
          // Only the up-SMS query carries these times.
          auto check = std::dynamic_pointer_cast<RegisterCmd_0x3>(record);
          // A code 4 without the timing section counts as unreadable (17); with it the step stays
          // 3 so the query may be sent again.
          if (!check || !check->hasSection()) return fail(17, std::nullopt);
          s.regStep = 3;
          return delegate->regStep1_notRecvUpSms(check->wNextCheckTime(), check->wTotalTimeOver());
        }
        case 5: {
          auto resend = std::dynamic_pointer_cast<RegisterCmd_0x4>(record);
          // Code 5 is read only from a resend record that carries its section; anything else fails
          // with 17.
          if (!resend || !resend->hasSection()) return fail(17, std::nullopt);
          s.regStep = 0;
          return delegate->regStep1_nextResentTime(resend->wNextResendTime(), resend->wTotalTimeOver());
        }
        default:
          return fail(16, notice);
      }
    case 5:
      if (code == 0) {
        s.regStep = 0;
        return delegate->regStep2_secc();
      }
      // Code 118 goes to regStep2_codeFailed with the server's notice instead of the generic
      // failure.
      if (code == 118) {
        s.regStep = 0;
        return delegate->regStep2_codeFailed(notice);
      }
      return fail(16, notice);
    case 6: {
      // Codes 1, 2, 3 and 126 reject the password; only 0 goes on to read the created account.
      if (code == 1 || code == 2 || code == 3 || code == 126) {
        s.regStep = 0;
        return delegate->regStep3_pwdFailed(notice);
      }
      if (code != 0) return fail(16, notice);
      auto account = std::static_pointer_cast<RegisterCmd_0x6>(record);
      if (!account->hasAccount()) return fail(17, std::nullopt);
      s.regStep = 0;
      // The new number becomes decimal text, e.g. 12345 gives "12345"; when the registration type
      // is not 0 the checked account owns the ticket instead.
      const std::string number = fmt::format("{}", account->llUin());
      ORVO_LOG(3, "uin = {}", number);
      const std::string owner = s.regType != 0 ? s.regConfirmedAccount : number;
      // The free ticket is stored under the owner only when shared platform information exists;
      // the delegate is told either way.
      if (auto info = orvo_platform_info_shared()) info->setKsidToConfig(account->freeSigData(), owner);
      return delegate->regStep3_secc(owner, account->userPwd());
    }
    case 7: {
      auto check = std::static_pointer_cast<RegisterCmd_0x7>(record);
      if (code == 0 || code == 1) {
        // Codes 0 and 1 both store the queried account as confirmed, so a later registerGetAccount
        // names it even after a code 1.
        s.regConfirmedAccount = check->queryStr();
        s.regStep = 0;
        if (code == 0) return delegate->regStep0_secc();
        return delegate->regStep0_accountFailed(notice);
      }
      return fail(16, notice);
    }
    default:
      // An unknown command is ignored and leaves the step number as it was.
      return;
  }
}

void OrvoRegisterSdk::tranFailed(int32_t, const std::optional<std::string>&) {
  OrvoRegisterState& s = orvoRegisterSdkReg();
  // The channel's result and message are dropped: every transfer failure reaches the delegate as
  // 16 with no message.
  s.regStep = 0;
  if (auto delegate = s.regStepDelegate.lock()) delegate->regFailed(16, std::nullopt);
}
