#pragma once
// Typed access to the standard user defaults. Setters leave writing to disk to the defaults
// (flush() writes at once).

#include <cstdint>
#include <optional>
#include <string>

#include "platform/foundation/Date.h"
#include "platform/foundation/Value.h"

class SNSUserDefaultsUtil {
 public:
  static void setIntValue(int32_t value, const std::string& key);
  static int64_t intValueForKey(const std::string& key);  // 0 when absent
  static void setBoolValue(bool value, const std::string& key);
  static bool boolValueForKey(const std::string& key);  // false when absent
  static void setTimeIntervalValue(double value, const std::string& key);
  static double timeIntervalValueForKey(const std::string& key);  // 0 when absent
  // No text removes the key.
  static void setStringValue(const std::optional<std::string>& value, const std::string& key);
  static std::optional<std::string> stringValueForKey(const std::string& key);
  // Null when absent or not of that kind.
  static void setArrayValue(const platform::Value& value, const std::string& key);
  static platform::Value arrayValueForKey(const std::string& key);
  static void setDictionaryValue(const platform::Value& value, const std::string& key);
  static platform::Value dictionaryValueForKey(const std::string& key);
  // Kept as seconds since 2001-01-01 UTC; a stored 0 (or nothing) reads as no date.
  static void setDateValue(platform::Date value, const std::string& key);
  static std::optional<platform::Date> dateValueForKey(const std::string& key);
  static void removeObjectForKey(const std::string& key);
  static void flush();
};
