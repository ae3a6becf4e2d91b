/*
 * Thin typed wrappers over the standard user defaults. Each setter and getter pair forwards to one
 * defaults call on the same key, so a value reads back through the pair that wrote it. Dates are
 * stored as doubles, so a date and a time interval kept under the same key share one stored value.
 */
#include "SNSLib/Foundation/SNSUserDefaultsUtil.h"

#include "platform/foundation/UserDefaults.h"

using platform::UserDefaults;
using platform::Value;

namespace {
// Each call fetches the shared defaults object; nothing is cached here.
UserDefaults& defaults() {
  return UserDefaults::standardUserDefaults();
}
}  // namespace

// The value is written as int32 but read back as int64 by intValueForKey().
void SNSUserDefaultsUtil::setIntValue(int32_t value, const std::string& key) {
  defaults().setInteger(value, key);
}
int64_t SNSUserDefaultsUtil::intValueForKey(const std::string& key) {
  return defaults().integerForKey(key);
}

void SNSUserDefaultsUtil::setBoolValue(bool value, const std::string& key) {
  defaults().setBool(value, key);
}
bool SNSUserDefaultsUtil::boolValueForKey(const std::string& key) {
  return defaults().boolForKey(key);
}

void SNSUserDefaultsUtil::setTimeIntervalValue(double value, const std::string& key) {
  defaults().setDouble(value, key);
}
double SNSUserDefaultsUtil::timeIntervalValueForKey(const std::string& key) {
  return defaults().doubleForKey(key);
}

void SNSUserDefaultsUtil::setStringValue(const std::optional<std::string>& value, const std::string& key) {
  // No text removes the key instead of storing an empty string, so stringValueForKey() then
  // answers nothing.
  if (!value) {
    defaults().removeObjectForKey(key);
    return;
  }
  defaults().setObject(Value(*value), key);
}
std::optional<std::string> SNSUserDefaultsUtil::stringValueForKey(const std::string& key) {
  return defaults().stringForKey(key);
}

void SNSUserDefaultsUtil::setArrayValue(const Value& value, const std::string& key) {
  defaults().setObject(value, key);
}
Value SNSUserDefaultsUtil::arrayValueForKey(const std::string& key) {
  return defaults().arrayForKey(key);
}

void SNSUserDefaultsUtil::setDictionaryValue(const Value& value, const std::string& key) {
  defaults().setObject(value, key);
}
Value SNSUserDefaultsUtil::dictionaryValueForKey(const std::string& key) {
  return defaults().dictionaryForKey(key);
}

void SNSUserDefaultsUtil::setDateValue(platform::Date value, const std::string& key) {
  // Stored as seconds since the reference date, so the reference date itself is stored as 0.
  defaults().setDouble(value.timeIntervalSinceReferenceDate(), key);
}
std::optional<platform::Date> SNSUserDefaultsUtil::dateValueForKey(const std::string& key) {
  double seconds = defaults().doubleForKey(key);
  // A missing key also reads as 0, so an absent key and a date exactly at the reference instant
  // both answer nullopt.
  if (seconds == 0) return std::nullopt;
  return platform::Date::fromTimeIntervalSinceReferenceDate(seconds);
}

void SNSUserDefaultsUtil::removeObjectForKey(const std::string& key) {
  defaults().removeObjectForKey(key);
}
void SNSUserDefaultsUtil::flush() {
  // Asks the defaults to write to disk now rather than at their own pace.
  defaults().synchronize();
}
