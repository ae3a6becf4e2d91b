#pragma once
// EVRErrorEvent (type 3): an error text (attribute 0) or an exception or crash report
// (attribute 1). Never refused for its length.

#include <string>

#include "analytics/EVREvent.h"

class EVRErrorEvent : public EVREvent {
 public:
  static constexpr size_t kMaxLines = 100;

  int32_t getType() const override { return kErrorType; }
  void encode(platform::Value& json) override;

  const std::string& error() const { return error_; }
  void setError(std::string v) { error_ = std::move(v); }
  uint32_t attr() const { return attr_; }
  void setAttr(uint32_t v) { attr_ = v; }

 private:
  std::string error_;
  uint32_t attr_ = 0;
};
