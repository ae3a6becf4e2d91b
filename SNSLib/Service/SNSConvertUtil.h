#pragma once
// SNSConvertUtil: the type-safe accessors through which the parsers read JSON values. A value of
// the wrong kind gives "none" (a null value) or the caller's default, never a failure.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/foundation/Value.h"

class SNSConvertUtil {
 public:
  // The value when it is of the kind, else null.
  static platform::Value numberWithObject(const platform::Value& v);
  static platform::Value arrayWithObject(const platform::Value& v);
  static platform::Value dictionaryWithObject(const platform::Value& v);
  // The string, or the value's description; absent for null.
  static std::optional<std::string> stringWithObject(const platform::Value& v);
  // The element, or null when the index is below 0 or not below the count (or not an array).
  static platform::Value objectInArray(const platform::Value& array, int64_t index);

  // Conversions with a default for null (and for values that have no numeric meaning: arrays,
  // dictionaries, text that is not a number).
  static bool boolFromValue(const platform::Value& v, bool fallback);
  static std::string stringFromValue(const platform::Value& v, const std::string& fallback);
  static double doubleFromValue(const platform::Value& v, double fallback);
  static int32_t intFromValue(const platform::Value& v, int32_t fallback);
};
