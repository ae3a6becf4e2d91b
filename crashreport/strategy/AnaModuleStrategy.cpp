/*
 * Archives one module entry by key and reads it back, leaving the member defaults for missing
 * keys; the address is written only when set. registerCoding registers the class name with the
 * unarchiver once per process through std::call_once.
 */
#include "crashreport/strategy/AnaModuleStrategy.h"

#include <mutex>

#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"

AnaModuleStrategy::AnaModuleStrategy(platform::KeyedUnarchiver& coder) {
  if (coder.containsValueForKey("uploadUrl")) uploadUrl = coder.decodeStringForKey("uploadUrl");
  if (coder.containsValueForKey("moduleKey")) moduleKey = coder.decodeInt32ForKey("moduleKey");
  if (coder.containsValueForKey("needDetail")) needDetail = coder.decodeBoolForKey("needDetail");
}

void AnaModuleStrategy::encodeWithCoder(platform::KeyedArchiver& coder) const {
  if (uploadUrl) coder.encodeString(*uploadUrl, "uploadUrl");
  coder.encodeInt32(moduleKey, "moduleKey");
  coder.encodeBool(needDetail, "needDetail");
}

void AnaModuleStrategy::registerCoding() {
  static std::once_flag once;
  std::call_once(once, [] { platform::registerCodingClass<AnaModuleStrategy>(kClassName); });
}
