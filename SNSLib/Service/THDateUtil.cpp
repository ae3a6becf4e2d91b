/*
 * Holds the server-time offset in a process-wide atomic, so the network code can set it while
 * other code reads serverDate. It also looks up the install date for the running build from user
 * defaults. The key is built from the app version and a house key. The house key comes from a
 * reader the app shell installs, and is "(null)" until a reader answers.
 */
#include "SNSLib/Service/THDateUtil.h"

#include <atomic>

#include <fmt/format.h>

#include "SNSLib/Foundation/SNSDeviceInfoUtil.h"
#include "SNSLib/Foundation/SNSUserDefaultsUtil.h"
#include "platform/foundation/Immortal.h"

namespace {
std::atomic<double> gOffset{0};
platform::Immortal<THDateUtil::HouseKeyReader> gHouseKeyReader;
}  // namespace

void THDateUtil::setTimeintervalOffset(double seconds) { gOffset = seconds; }
double THDateUtil::timeintervalOffset() { return gOffset; }
// For example, an offset of 60 and a local time of 940 give a server time of 1000.
platform::Date THDateUtil::serverDate() { return platform::Date(platform::Date::now().timeIntervalSince1970() + gOffset); }
double THDateUtil::serverTimestamp() { return platform::Date::now().timeIntervalSince1970() + gOffset; }
void THDateUtil::resetForTesting() { gOffset = 0; }

std::string THDateUtil::installTimeKey(const std::string& houseKey) {
  return fmt::format("__install_time_{}_{}", SNSDeviceInfoUtil::appVersion(), houseKey);
}

void THDateUtil::setHouseKeyReader(HouseKeyReader reader) { *gHouseKeyReader = std::move(reader); }

std::optional<platform::Date> THDateUtil::currentVersionInstallDate() {
  std::optional<std::string> houseKey;
  // The reader is called on each lookup, so a change of couple is picked up without any reset.
  if (*gHouseKeyReader) houseKey = (*gHouseKeyReader)();
  return SNSUserDefaultsUtil::dateValueForKey(installTimeKey(houseKey ? *houseKey : "(null)"));
}
