#pragma once
// THBaseServiceResponse: the reply every feature service hands its caller: "code" (0 success),
// "message" and the whole JSON object; feature replies subclass it to carry their model.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Value.h"

class THBaseServiceResponse {
 public:
  static constexpr int32_t kNoAnswerCode = -500;
  // The code of a reply to a request withdrawn before its answer (a relogin, a logout): the
  // request framework's cancellation code, carried through unchanged. No error to show.
  static constexpr int32_t kCancelledCode = -999;

  virtual ~THBaseServiceResponse() = default;

  int32_t code() const { return code_; }
  void setCode(int32_t v) { code_ = v; }
  const std::optional<std::string>& message() const { return message_; }
  void setMessage(std::optional<std::string> v) { message_ = std::move(v); }
  const platform::Value& sourceData() const { return sourceData_; }
  // Takes "code" and "message" from the answer: no dictionary or no numeric "code" is -500 with
  // the configured text; a numeric code without "message" gets the configured text for the code.
  void setSourceData(const platform::Value& json);
  double time() const { return time_; }
  void setTime(double v) { time_ = v; }
  const std::shared_ptr<void>& userInfo() const { return userInfo_; }
  void setUserInfo(std::shared_ptr<void> v) { userInfo_ = std::move(v); }

  bool success() const { return code_ == 0; }
  bool cancelled() const { return code_ == kCancelledCode; }

 private:
  int32_t code_ = 0;
  std::optional<std::string> message_;
  platform::Value sourceData_;
  double time_ = 0;
  std::shared_ptr<void> userInfo_;
};
