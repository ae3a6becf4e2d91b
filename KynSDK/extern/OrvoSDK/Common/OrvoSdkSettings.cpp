#include "KynSDK/extern/OrvoSDK/Common/OrvoSdkSettings.h"

#include <mutex>

namespace {

// The default of the built-in key setting.
const char kDefaultBuiltInKey[] = "q7#Rm@d9!Ke=Tz2$";

std::mutex gMutex;
std::string& builtInKeySlot() {
  static std::string key = kDefaultBuiltInKey;
  return key;
}

}  // namespace

std::string OrvoSdkSettings::builtInKey() {
  std::lock_guard lock(gMutex);
  return builtInKeySlot();
}

void OrvoSdkSettings::setBuiltInKey(const std::string& key) {
  if (key.size() != 16) return;
  std::lock_guard lock(gMutex);
  builtInKeySlot() = key;
}

void OrvoSdkSettings::resetForTesting() {
  std::lock_guard lock(gMutex);
  builtInKeySlot() = kDefaultBuiltInKey;
}
