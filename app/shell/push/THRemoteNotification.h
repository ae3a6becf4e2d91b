#pragma once
// THRemoteNotification: one push as the dispatcher offers it to its handlers, read from a payload
// of the platform's shape {"aps": {"alert", "badge", "sound", "data"}, "type", "ts"}. A payload
// without "aps" leaves every field at its initial value (type 0: no handler takes it).

#include <cstdint>
#include <optional>
#include <string>

#include "platform/foundation/Date.h"
#include "platform/foundation/Value.h"

class THRemoteNotification {
 public:
  int32_t type() const { return type_; }
  const std::optional<platform::Date>& receiveDate() const { return receiveDate_; }
  // "" before a payload is read; absent when "aps" has no "alert".
  const std::optional<std::string>& alertBody() const { return alertBody_; }
  const std::string& sound() const { return sound_; }
  int32_t badgeNumber() const { return badgeNumber_; }
  // A dictionary, or null.
  const platform::Value& data() const { return data_; }
  const platform::Value& sourceData() const { return sourceData_; }

  void setSourceData(const platform::Value& payload);

 private:
  int32_t type_ = 0;
  std::optional<platform::Date> receiveDate_;
  std::optional<std::string> alertBody_ = std::string();
  std::string sound_ = "none";
  int32_t badgeNumber_ = 0;
  platform::Value data_;
  platform::Value sourceData_;
};
