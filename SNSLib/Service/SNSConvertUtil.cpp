/*
 * Reads loosely typed platform values as numbers, text, booleans, arrays or dictionaries, and
 * gives null or the caller's fallback instead of failing on the wrong kind. Text is read as a
 * number through leadingNumber, which takes what strtod accepts at its start, so "12abc" reads as
 * 12 and "abc" as none. intFromValue truncates toward zero and clamps to the int32 range.
 */
#include "SNSLib/Service/SNSConvertUtil.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace {

// The leading number of a text, as the phone's string conversions read it (leading blanks, an
// optional sign, digits and a fraction); absent when it starts with none.
std::optional<double> leadingNumber(const std::string& text) {
  const char* begin = text.c_str();
  char* end = nullptr;
  double d = std::strtod(begin, &end);
  // end == begin means no number was read. Non-finite results are rejected too, so "inf", "nan"
  // and overflowing text such as "1e400" count as no number.
  if (end == begin || !std::isfinite(d)) return std::nullopt;
  return d;
}

}  // namespace

platform::Value SNSConvertUtil::numberWithObject(const platform::Value& v) {
  return v.isNumber() ? v : platform::Value();
}
platform::Value SNSConvertUtil::arrayWithObject(const platform::Value& v) {
  return v.isArray() ? v : platform::Value();
}
platform::Value SNSConvertUtil::dictionaryWithObject(const platform::Value& v) {
  return v.isDictionary() ? v : platform::Value();
}

std::optional<std::string> SNSConvertUtil::stringWithObject(const platform::Value& v) {
  if (v.isNull()) return std::nullopt;
  if (v.isString()) return v.string();
  // Numbers, booleans, arrays and dictionaries give their description text instead of none.
  return v.description();
}

platform::Value SNSConvertUtil::objectInArray(const platform::Value& array, int64_t index) {
  // The sign is checked before the cast, so a negative index cannot wrap into a huge size_t.
  if (!array.isArray() || index < 0 || static_cast<size_t>(index) >= array.size()) return platform::Value();
  return array.at(static_cast<size_t>(index));
}

bool SNSConvertUtil::boolFromValue(const platform::Value& v, bool fallback) {
  if (v.isBool() || v.isNumber()) return v.boolValue();
  if (v.isString()) {
    // The phone's boolValue: "Y"/"y"/"T"/"t" or a non-zero leading number.
    const std::string& s = v.string();
    size_t i = s.find_first_not_of(" \t\n\r");
    // Empty or all-blank text gives false, not the fallback.
    if (i == std::string::npos) return false;
    const char c = s[i];
    if (c == 'Y' || c == 'y' || c == 'T' || c == 't') return true;
    auto n = leadingNumber(s);
    // For example "0.0" gives false, " 2x" gives true, and "no" gives false because it has no
    // leading number.
    return n && *n != 0;
  }
  // Null, arrays and dictionaries give the fallback.
  return fallback;
}

std::string SNSConvertUtil::stringFromValue(const platform::Value& v, const std::string& fallback) {
  if (v.isNull()) return fallback;
  return v.isString() ? v.string() : v.description();
}

double SNSConvertUtil::doubleFromValue(const platform::Value& v, double fallback) {
  if (v.isNumber() || v.isBool()) return v.doubleValue();
  if (v.isString()) return leadingNumber(v.string()).value_or(fallback);
  return fallback;
}

int32_t SNSConvertUtil::intFromValue(const platform::Value& v, int32_t fallback) {
  double d = 0;
  if (v.isNumber() || v.isBool()) {
    // Integral values are taken from their 64-bit form and skip the truncation and clamping below.
    if (v.isIntegral()) return static_cast<int32_t>(v.int64Value());
    d = v.doubleValue();
  } else if (v.isString()) {
    auto n = leadingNumber(v.string());
    if (!n) return fallback;
    d = *n;
  } else {
    return fallback;
  }
  // Truncation goes toward zero: "-3.7" gives -3 and 3.9 gives 3.
  d = std::trunc(d);
  // Clamping before the cast avoids undefined behaviour from converting an out-of-range double;
  // for example "3e9" gives 2147483647.
  if (d >= static_cast<double>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
  if (d <= static_cast<double>(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(d);
}
