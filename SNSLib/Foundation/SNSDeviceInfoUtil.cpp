/*
 * Device and bundle facts read from the platform, the app's Info.plist and the user defaults. The
 * identifier is cached in a process-wide optional guarded by a mutex. The first call reads it from
 * the defaults, or makes a UUID and writes it back, so later calls and later launches get the same
 * text as long as the defaults keep the key. The device type comes from an exact-match table of
 * machine identifiers and falls back to the generic model.
 */
#include "SNSLib/Foundation/SNSDeviceInfoUtil.h"

#include <mutex>
#include <optional>
#include <utility>

#include "SNSLib/Foundation/SNSUUID.h"
#include "SNSLib/Foundation/SNSUserDefaultsUtil.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Sandbox.h"
#include "platform/ui/UIDevice.h"

namespace {

// Guards gIdentifier, which stays empty until the first deviceIdentifier() call and again after
// resetForTesting().
std::mutex gMutex;
std::optional<std::string> gIdentifier;

// The plist is read again on every call. A missing file, a root that is not a dictionary and a
// value that is not a string all give "".
std::string infoValue(const char* key) {
  auto path = platform::Sandbox::pathForResource("Info", "plist");
  if (!path) return "";
  auto info = platform::PropertyList::readFromFile(*path);
  if (!info || !info->isDictionary()) return "";
  const auto& value = (*info)[key];
  return value.isString() ? value.string() : "";
}

// Matching is exact and case-sensitive, so any machine identifier not listed here falls back to
// deviceModel().
constexpr std::pair<const char*, const char*> kDeviceTypes[] = {
    {"i386", "simulator"},    {"iPod1,1", "iPod1"},      {"iPod2,1", "iPod2"},      {"iPod3,1", "iPod3"},
    {"iPod4,1", "iPod4"},     {"iPhone1,1", "iPhone"},   {"iPhone1,2", "iPhone3G"}, {"iPhone2,1", "iPhone3GS"},
    {"iPhone3,1", "iPhone4"}, {"iPhone4,1", "iPhone4S"}, {"iPhone5,2", "iPhone5"},  {"iPad1,1", "iPad1"},
    {"iPad2,1", "iPad2"},     {"iPad3,1", "iPad3"},      {"iPad4,1", "iPad4"},
};

}  // namespace

std::string SNSDeviceInfoUtil::deviceIdentifier() {
  std::lock_guard<std::mutex> lock(gMutex);
  if (gIdentifier) return *gIdentifier;
  // A stored empty string counts as absent, so a new UUID replaces it.
  if (auto stored = SNSUserDefaultsUtil::stringValueForKey(kDeviceIdentifierKey); stored && !stored->empty()) {
    gIdentifier = *stored;
    return *gIdentifier;
  }
  // The lock is still held while the UUID is made and stored, so two threads racing on the first
  // call cannot write two different identifiers.
  gIdentifier = SNSUUID::UUID();
  SNSUserDefaultsUtil::setStringValue(*gIdentifier, kDeviceIdentifierKey);
  return *gIdentifier;
}

std::string SNSDeviceInfoUtil::deviceModel() {
  return platform::UIDevice::currentDevice()->model();
}

std::string SNSDeviceInfoUtil::osVersion() {
  return platform::UIDevice::currentDevice()->systemVersion();
}

std::string SNSDeviceInfoUtil::appBundleIdentifier() {
  return infoValue("CFBundleIdentifier");
}
std::string SNSDeviceInfoUtil::appVersion() {
  return infoValue("CFBundleVersion");
}
std::string SNSDeviceInfoUtil::appBuildNumber() {
  return infoValue("CFBundleShortVersionString");
}

std::string SNSDeviceInfoUtil::getDeviceType() {
  return deviceTypeForMachine(platform::Device::machine());
}

std::string SNSDeviceInfoUtil::deviceTypeForMachine(const std::string& machine) {
  for (const auto& [id, name] : kDeviceTypes) {
    if (machine == id) return name;
  }
  return deviceModel();
}

void SNSDeviceInfoUtil::resetForTesting() {
  std::lock_guard<std::mutex> lock(gMutex);
  // Only the in-memory copy is cleared; the defaults keep the key, so the next call reads the same
  // identifier back.
  gIdentifier.reset();
}
