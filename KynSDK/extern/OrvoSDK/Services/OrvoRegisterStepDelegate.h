/*
 * Callbacks of the first-generation facade, grouped by the prefixes regStep0 to regStep3, each
 * group with a success call and its failure or follow-up calls; regFailed takes a numeric code and
 * message for failures outside those groups. Text values may be absent, so implementers must
 * handle std::nullopt for every notice, number, message and URL.
 */
#pragma once
// What the first-generation registration facade reports, once per request, on the main thread.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/foundation/Data.h"

class OrvoRegisterStepDelegate {
 public:
  using Text = std::optional<std::string>;
  virtual ~OrvoRegisterStepDelegate() = default;
  virtual void regStep0_secc() = 0;
  virtual void regStep0_accountFailed(const Text& notice) = 0;
  virtual void regStep1_secc(const Text& returnInfo) = 0;
  // The picture arrives as raw bytes, not decoded.
  virtual void regStep1_needPic(const platform::Data& picture) = 0;
  virtual void regStep1_upSms(const Text& number, const Text& message) = 0;
  virtual void regStep1_jumpUrl(const Text& url) = 0;
  virtual void regStep1_notRecvUpSms(uint16_t nextCheck, uint16_t timeout) = 0;
  virtual void regStep1_nextResentTime(uint16_t nextResend, uint16_t timeout) = 0;
  virtual void regStep2_secc() = 0;
  virtual void regStep2_codeFailed(const Text& notice) = 0;
  virtual void regStep3_secc(const std::string& account, const std::string& pwd) = 0;
  virtual void regStep3_pwdFailed(const Text& notice) = 0;
  virtual void regFailed(int32_t code, const Text& msg) = 0;
};
