/*
 * Drives the second-generation registration over the same process-wide OrvoRegisterState as the
 * first facade, with version 1 records and e-mail accounts. Each step checks the shared step
 * number, builds a RegisterCmd record and hands it to the state's send. tranSuccessWithData
 * decodes the reply into that record and turns its command and reply code into the next step
 * number and one OrvoRegisterDelegate call. The SMS code lives in the state's regSmsCode, set by
 * registerSubmitSmsCode or by a generated up-SMS message, and read by registerGetAccount. An
 * e-mail account step ends with an activation link, which registerEmailHandleOpenURL later matches
 * against the decoded account record.
 */
#include "KynSDK/extern/OrvoSDK/Services/OrvoRegisterSdk_v2.h"

#include <fmt/format.h>

#include <regex>

#include "KynSDK/extern/OrvoSDK/Common/OrvoPlatformInfo.h"
#include "KynSDK/extern/OrvoSDK/Log/OrvoLog.h"
#include "KynSDK/extern/OrvoSDK/Services/OrvoServiceUrl.h"
#include "KynSDK/extern/OrvoSDK/Services/RegisterCmd_0x1.h"
#include "KynSDK/extern/OrvoSDK/Services/RegisterCmd_0x3.h"
#include "KynSDK/extern/OrvoSDK/Services/RegisterCmd_0x4.h"
#include "KynSDK/extern/OrvoSDK/Services/RegisterCmd_0x5.h"
#include "KynSDK/extern/OrvoSDK/Services/RegisterCmd_0x6.h"
#include "KynSDK/extern/OrvoSDK/Services/RegisterCmd_0x7.h"
#include "KynSDK/extern/OrvoSDK/Util/OrvoRandom.h"

namespace {
OrvoRegisterState& reg() {
  return OrvoRegisterState::shared();
}

int32_t orvoRegisterSdkV2Busy() {
  return OrvoRegisterState::refuseBusy();
}

int32_t orvoRegisterSdkV2TokenError() {
  return OrvoRegisterState::refuseToken();
}
}  // namespace

OrvoRegisterSdk_v2::OrvoRegisterSdk_v2() {
  platformInfoHeld_ = orvo_platform_info_acquire();
}

OrvoRegisterSdk_v2::~OrvoRegisterSdk_v2() {
  reg().end(this);
  orvo_platform_info_release(platformInfoHeld_);
}

std::shared_ptr<OrvoRegisterSdk_v2> OrvoRegisterSdk_v2::initWithRegOrvoSdk(
    std::weak_ptr<OrvoSdkFacade> orvoSdk, int32_t country, int32_t lang, uint32_t appid,
    std::weak_ptr<OrvoRegisterDelegate> delegate) {
  auto sdk = std::make_shared<OrvoRegisterSdk_v2>();
  OrvoRegisterState& s = reg();
  s.begin(std::move(orvoSdk), country, lang, appid, sdk);
  // Only regDelegate is set: this facade's replies read it, while the first facade's replies read
  // regStepDelegate.
  s.regDelegate = std::move(delegate);
  return sdk;
}

void OrvoRegisterSdk_v2::setCountry(int32_t country, int32_t language) {
  reg().regCountry = static_cast<uint8_t>(country);
  reg().regLang = static_cast<uint8_t>(language);
}

void OrvoRegisterSdk_v2::setPicType(int32_t type) {
  reg().regPicType = static_cast<uint8_t>(type);
}
void OrvoRegisterSdk_v2::setAppUrl(const std::string& url) {
  reg().regAppUrl = url;
}
void OrvoRegisterSdk_v2::resetRegProcess() {
  reg().reset();
}
std::optional<std::string> OrvoRegisterSdk_v2::phoneNoForReg() const {
  return reg().regPhoneNo;
}

bool OrvoRegisterSdk_v2::checkEmailFormat(const std::string& text) {
  // regex_match needs the whole text to match: name characters, an @, a domain, a dot and 2 to 4
  // letters, so a 5-letter ending is refused.
  static const std::regex kPattern("[A-Z0-9a-z._%+-]+@[A-Za-z0-9.-]+\\.[A-Za-z]{2,4}");
  return std::regex_match(text, kPattern);
}

int32_t OrvoRegisterSdk_v2::registerCheckAccount(const std::string& account, int32_t type) {
  OrvoRegisterState& s = reg();
  if (s.regStep != 0) return orvoRegisterSdkV2Busy();
  // A type 3 account with a bad address returns 18 at once, before anything is sent or changed.
  if (type == 3 && !checkEmailFormat(account)) return 18;
  return s.checkAccount(account, type, 1);
}

int32_t OrvoRegisterSdk_v2::registerSubmitPhoneNo(const std::string& phoneNo, const std::string& appName,
                                                  const std::string& appVer) {
  OrvoRegisterState& s = reg();
  if (s.regStep != 0) return orvoRegisterSdkV2Busy();
  return s.submitPhoneNo(phoneNo, appName, appVer, 1);
}

int32_t OrvoRegisterSdk_v2::registerCheckUpSmsState(const std::string& phoneNo) {
  OrvoRegisterState& s = reg();
  // A query already in flight keeps its record: the reply is read with it.
  if (s.regStep != 3 || (s.regTranSdk && s.regTranSdk->isInTranProcess())) return orvoRegisterSdkV2Busy();
  if (!s.hasToken()) return orvoRegisterSdkV2TokenError();
  auto record = std::make_shared<RegisterCmd_0x3>();
  // Version 1; the up-SMS message the user was asked to send is copied from the current record,
  // where the code-2 reply stored it.
  record->setWVer(1);
  record->setTokenData(s.regNowCmd->tokenData());
  record->setUpSmsMsg(s.regNowCmd->upSmsMsg());
  record->setPhoneNo(phoneNo);
  return s.send(record, 3);
}

int32_t OrvoRegisterSdk_v2::registerResendSms() {
  OrvoRegisterState& s = reg();
  if (s.regStep != 0) return orvoRegisterSdkV2Busy();
  if (!s.hasToken()) return orvoRegisterSdkV2TokenError();
  return s.resendSms(1);
}

int32_t OrvoRegisterSdk_v2::registerSubmitSmsCode(const std::string& code) {
  OrvoRegisterState& s = reg();
  if (s.regStep != 0) return orvoRegisterSdkV2Busy();
  if (!s.hasToken()) return orvoRegisterSdkV2TokenError();
  s.regStep = 5;
  auto record = std::make_shared<RegisterCmd_0x5>();
  record->setWVer(1);
  record->setTokenData(s.regNowCmd->tokenData());
  record->setMsgCode(code);
  // The held code is swapped in before sending and restored when send does not report kSent, so a
  // refused submit leaves unchanged the code registerGetAccount uses.
  const auto previousCode = s.regSmsCode;
  s.regSmsCode = code;
  const int32_t result = s.send(record, 0);
  if (result != OrvoTranSdk::kSent) s.regSmsCode = previousCode;
  return result;
}

int32_t OrvoRegisterSdk_v2::registerGetAccount(const std::string& password) {
  OrvoRegisterState& s = reg();
  if (s.regStep != 0) return orvoRegisterSdkV2Busy();
  s.regStep = 5;
  auto record = std::make_shared<RegisterCmd_0x6>();
  record->setWVer(1);
  // The token is copied only when an SMS code is held and a current record exists; otherwise the
  // record goes out without one.
  if (s.regSmsCode && s.regNowCmd) record->setTokenData(s.regNowCmd->tokenData());
  record->setCLang(s.regLang);
  record->setMsgCode(s.regSmsCode);
  record->setUserPwd(password);
  record->setRegAccount(s.regConfirmedAccount);
  record->setCForceFlag(static_cast<uint8_t>(s.regType));
  // The link set through setAppUrl travels with the account request.
  record->setAppUrl(s.regAppUrl);
  return s.send(record, 0);
}

bool OrvoRegisterSdk_v2::registerEmailHandleOpenURL(const std::string& text) {
  OrvoRegisterState& s = reg();
  auto url = OrvoServiceUrl::parse(text);
  // Only a link whose host is reg_end is handled; a link that does not parse, or has another host,
  // returns false.
  if (!url || url->host() != "reg_end") {
    ORVO_LOG(2, "url host is {}, return NO", url ? url->host() : std::string());
    return false;
  }
  std::optional<std::string> uin;
  std::optional<std::string> email;
  // Both values are taken by prefix from the link's last component and percent-decoded; if either
  // is missing the result is false.
  if (auto raw = url->lastComponent("uin=")) uin = OrvoServiceUrl::percentDecode(*raw);
  if (auto raw = url->lastComponent("email=")) email = OrvoServiceUrl::percentDecode(*raw);
  if (!uin || !email) {
    ORVO_LOG(2, "url uin {}, email {},  return NO", uin.value_or("(null)"), email.value_or("(null)"));
    return false;
  }
  auto record = std::dynamic_pointer_cast<RegisterCmd_0x6>(s.regNowCmd);
  if (!record) {
    ORVO_LOG(2, "regNowCmd is not RegisterCmd_0x6 return NO");
    return false;
  }
  // The current record must be a successful account reply (code 0) that carries an account, in a
  // type 3 registration.
  if (record->cReplayCode() != 0 || s.regType != 3 || !record->hasAccount()) {
    ORVO_LOG(2, "regNowCmd.cReplayCode {}, regType {},  return NO", record->cReplayCode(), s.regType);
    return false;
  }
  // The link must name the account the server created and the address that was checked.
  if (*uin != fmt::format("{}", record->llUin()) || *email != s.regConfirmedAccount) {
    ORVO_LOG(2, "url uin {}, email {} do not match the registration, return NO", *uin, *email);
    return false;
  }
  ORVO_LOG(3, "url uin {}, email {},  return YES", *uin, *email);
  // A matching link reports the address as account along with the decoded number, and returns true
  // even if the delegate is gone.
  if (auto delegate = s.regDelegate.lock()) delegate->regGetAcctount_secc(*email, *uin, record->userPwd());
  return true;
}

void OrvoRegisterSdk_v2::jump(OrvoRegisterDelegate& delegate, const RegisterCmd& record) {
  // The richer callback is tried first; its default answers false, and then only the link is
  // passed on.
  if (!delegate.regReqFailed_jumpUrlWithMsg(record.jumpUrl(), record.noticeInfo())) {
    delegate.regReqFailed_jumpUrl(record.jumpUrl());
  }
}

void OrvoRegisterSdk_v2::tranSuccessWithData(const platform::Data& data) {
  OrvoRegisterState& s = reg();
  ORVO_LOG(3, "Reg pkg return {} bytes", data.size());
  auto record = s.regNowCmd;
  auto delegate = s.regDelegate.lock();
  auto fail = [&](int32_t code, const std::optional<std::string>& msg) {
    s.regStep = 0;
    if (delegate) delegate->regFailed(code, msg);
  };
  if (!record) return fail(17, std::nullopt);
  // Read before decoding, so a reply that decodes to another command is treated like an unreadable
  // one (17).
  const uint16_t requested = record->wCmd();
  const uint8_t* cursor = data.data();
  int32_t left = static_cast<int32_t>(data.size());
  if (record->decode(&cursor, &left) != 0) return fail(17, std::nullopt);
  const uint8_t code = record->cReplayCode();
  ORVO_LOG(3, "Reg rsp cmd=0x{:x}, replayCode={}", record->wCmd(), code);
  if (record->wCmd() != requested) return fail(17, std::nullopt);
  if (!delegate) {
    s.regStep = 0;
    return;
  }
  const auto& notice = record->noticeInfo();
  switch (record->wCmd()) {
    case 1:
    case 4:
      // For commands 1 and 4: 0 done, 2 the user must send an SMS up, 3 jump, 5 resend timing
      // (read only from a resend record with its section); any other code fails with 16.
      if (code == 0) {
        s.regStep = 0;
        return delegate->regReqSmsCode_secc(record->returnInfo());
      }
      if (code == 2) {
        s.regStep = 3;
        // Six bytes from orvo_random_digits become the message; it is kept on the record for
        // registerCheckUpSmsState and as the held SMS code for registerGetAccount.
        uint8_t digits[6];
        orvo_random_digits(digits, 6);
        const std::string message(digits, digits + 6);
        record->setUpSmsMsg(message);
        s.regSmsCode = message;
        ORVO_LOG(3, "Up SMS msg ready");
        return delegate->regReqSmsCode_needUpSms(record->upSmsNo(), message);
      }
      if (code == 3) {
        s.regStep = 0;
        return jump(*delegate, *record);
      }
      if (code == 5) {
        auto resend = std::dynamic_pointer_cast<RegisterCmd_0x4>(record);
        if (!resend || !resend->hasSection()) return fail(17, std::nullopt);
        s.regStep = 0;
        return delegate->regReqSmsCode_nextResentTime(resend->wNextResendTime(), resend->wTotalTimeOver());
      }
      return fail(16, notice);
    case 3:
      if (code == 0) {
        s.regStep = 0;
        return delegate->regCheckUpSms_secc();
      }
      if (code == 3) {
        s.regStep = 0;
        return jump(*delegate, *record);
      }
      // Code 4 needs the timing section (else 17); the step stays 3 so the query may be sent
      // again.
      if (code == 4) {
        auto check = std::static_pointer_cast<RegisterCmd_0x3>(record);
        if (!check->hasSection()) return fail(17, std::nullopt);
        s.regStep = 3;
        return delegate->regCheckUpSms_notRecv(check->wNextCheckTime(), check->wTotalTimeOver());
      }
      // Code 118 goes to the code callback with the notice instead of the generic failure.
      if (code == 118) {
        s.regStep = 0;
        return delegate->regCheckUpSms_codeFailed(notice);
      }
      return fail(16, notice);
    case 5:
      if (code == 0) {
        s.regStep = 0;
        return delegate->regCheckSmsCode_secc();
      }
      if (code == 3) {
        s.regStep = 0;
        return jump(*delegate, *record);
      }
      if (code == 118) {
        s.regStep = 0;
        return delegate->regCheckSmsCode_codeFailed(notice);
      }
      return fail(16, notice);
    case 6: {
      if (code == 1 || code == 2 || code == 3 || code == 126) {
        s.regStep = 0;
        return delegate->regGetAcctount_pwdFailed(notice);
      }
      if (code != 0) return fail(16, notice);
      auto account = std::static_pointer_cast<RegisterCmd_0x6>(record);
      if (!account->hasAccount()) return fail(17, std::nullopt);
      s.regStep = 0;
      const std::string number = fmt::format("{}", account->llUin());
      ORVO_LOG(3, "uin = {}", number);
      auto info = orvo_platform_info_shared();
      // Type 0 registrations are owned by the new number, every other type by the checked account;
      // e.g. llUin 12345 with type 0 stores the ticket under "12345".
      const std::string owner = s.regType == 0 ? number : s.regConfirmedAccount;
      if (info) info->setKsidToConfig(account->freeSigData(), owner);
      // A type 3 registration ends here with the activation link; the account is reported later by
      // registerEmailHandleOpenURL, which checks the current record.
      if (s.regType == 3) return delegate->regEmailActivation_secc(account->jumpEmailUrl());
      return delegate->regGetAcctount_secc(owner, number, account->userPwd());
    }
    case 7: {
      auto check = std::static_pointer_cast<RegisterCmd_0x7>(record);
      // Codes 0 to 3 all store the queried account as confirmed; 0 and 2 call regCheck_secc with
      // true and false, while 1 and 3 call regCheck_accountFailed with true and false.
      if (code > 3) return fail(16, notice);
      s.regConfirmedAccount = check->queryStr();
      s.regStep = 0;
      if (code == 0 || code == 2) return delegate->regCheck_secc(code == 0);
      return delegate->regCheck_accountFailed(code == 1, notice);
    }
    default:
      return;  // step 2 is not one of this facade's
  }
}

void OrvoRegisterSdk_v2::tranFailed(int32_t result, const std::optional<std::string>& msg) {
  OrvoRegisterState& s = reg();
  s.regStep = 0;
  // Channel results 1 and 18 reach the delegate as 1 and any other as 16, with the channel's
  // message; e.g. a result of 6 becomes 16.
  if (auto delegate = s.regDelegate.lock()) delegate->regFailed(result == 1 || result == 18 ? 1 : 16, msg);
}
