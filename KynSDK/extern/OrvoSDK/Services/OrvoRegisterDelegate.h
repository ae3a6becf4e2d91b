/*
 * Declares the callbacks OrvoRegisterSdk_v2 makes when a registration reply or channel failure
 * comes back, as long as its delegate is still alive.
 */
#pragma once
// What the registration facade reports, once per request that went out, on the main thread.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/foundation/Data.h"

class OrvoRegisterDelegate {
 public:
  using Text = std::optional<std::string>;
  virtual ~OrvoRegisterDelegate() = default;
  virtual void regCheck_secc(bool flag) = 0;
  virtual void regCheck_accountFailed(bool flag, const Text& notice) = 0;
  virtual void regReqSmsCode_secc(const Text& returnInfo) = 0;
  virtual void regReqSmsCode_needUpSms(const Text& number, const std::string& message) = 0;
  virtual void regReqSmsCode_nextResentTime(uint16_t nextResend, uint16_t timeout) = 0;
  // Optional: answers false when not implemented; regReqFailed_jumpUrl then follows.
  virtual bool regReqFailed_jumpUrlWithMsg(const Text&, const Text&) { return false; }
  virtual void regReqFailed_jumpUrl(const Text& url) = 0;
  virtual void regCheckUpSms_secc() = 0;
  virtual void regCheckUpSms_notRecv(uint16_t nextCheck, uint16_t timeout) = 0;
  virtual void regCheckUpSms_codeFailed(const Text& notice) = 0;
  virtual void regCheckSmsCode_secc() = 0;
  virtual void regCheckSmsCode_codeFailed(const Text& notice) = 0;
  // OrvoRegisterSdk_v2 passes the owning account (the new number for type 0, else the checked
  // account), the new number as decimal text and the password; the e-mail link path passes the
  // address and the number.
  virtual void regGetAcctount_secc(const std::string& account, const std::string& lumoAccount,
                                   const std::string& pwd) = 0;
  virtual void regGetAcctount_pwdFailed(const Text& notice) = 0;
  virtual void regEmailActivation_secc(const std::string& url) = 0;
  // The facades pass 16 for a refused reply or channel failure, 17 for an unreadable reply, and 1
  // when the channel reported 1 or 18.
  virtual void regFailed(int32_t code, const Text& msg) = 0;
};
