/*
 * Holds one server-ordered log level and an optional time when the order ends, defaulting to level
 * 0 with no end time. The unarchiving constructor and encodeWithCoder round-trip both fields, and
 * className reports kClassName to the coding layer.
 */
#pragma once
// LogCtrlInfo: the logger's level ordered by the server and the time the order ends. Archivable.

#include <cstdint>
#include <memory>
#include <optional>

#include "platform/foundation/Coding.h"
#include "platform/foundation/Date.h"

class LogCtrlInfo : public platform::Coding {
 public:
  static constexpr const char* kClassName = "LogCtrlInfo";

  LogCtrlInfo() = default;
  LogCtrlInfo(int32_t logLevel, std::optional<platform::Date> endTime) : logLevel_(logLevel), endTime_(endTime) {}
  explicit LogCtrlInfo(platform::KeyedUnarchiver& coder);

  int32_t logLevel() const { return logLevel_; }
  void setLogLevel(int32_t v) { logLevel_ = v; }
  const std::optional<platform::Date>& endTime() const { return endTime_; }
  void setEndTime(std::optional<platform::Date> v) { endTime_ = v; }

  // Returns a separate shared object holding both fields, so later setter calls on either object
  // leave the other unchanged.
  std::shared_ptr<LogCtrlInfo> copy() const { return std::make_shared<LogCtrlInfo>(*this); }

  std::string className() const override { return kClassName; }
  void encodeWithCoder(platform::KeyedArchiver& coder) const override;

 private:
  int32_t logLevel_ = 0;
  std::optional<platform::Date> endTime_;
};
