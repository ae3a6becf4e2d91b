/*
 * Builds the device, network and version strings of the statistics reports from platform queries,
 * the reachability manager and the bundle's Info.plist, which is read from disk again on every
 * call. The screen size is kept in two atomics, 640 by 1136 until setScreenPixels runs, so one
 * thread can set it while another reads it.
 */
#include "KynSDK/Logger/KSCommon.h"

#include <fmt/format.h>

#include <atomic>

#include "KynSDK/Common/ReachabilityManager.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/URL.h"

namespace {
std::atomic<double> gScreenWidth{640};
std::atomic<double> gScreenHeight{1136};

std::string bundleString(const char* key) {
  auto info = platform::PropertyList::readFromFile(platform::Sandbox::bundlePath() + "/Info.plist");
  // A missing or non-dictionary plist, or a value that is not a string, gives an empty string.
  if (!info || !info->isDictionary()) return {};
  const platform::Value& value = (*info)[key];
  return value.isString() ? value.string() : std::string();
}
}  // namespace

std::string KSCommon::getSystemVersion() {
  return "iOS/" + platform::Device::systemVersion();
}

std::string KSCommon::getDeviceName() {
  std::string machine = platform::Device::machine();
  // An empty machine name reports "i386".
  return machine.empty() ? "i386" : machine;
}

std::string KSCommon::getNetworkType() {
  switch (ReachabilityManager::sharedInstance()->networkStatus()) {
    case 0:
      return "unknow";
    case 1:
      return "wifi";
    case 2:
      return "3G";
    // Any status other than 0, 1 or 2 reports "2G".
    default:
      return "2G";
  }
}

std::string KSCommon::getDeviceInfo() {
  // Sizes are rounded to whole pixels; for example, 750.4 by 1334 gives display=750*1334.
  return fmt::format("model={}&os={}&display={:.0f}*{:.0f}", getDeviceName(), getSystemVersion(), gScreenWidth.load(),
                     gScreenHeight.load());
}

std::string KSCommon::bundleVersion() {
  return bundleString("CFBundleVersion");
}

std::string KSCommon::getBuildVersion() {
  std::string version = bundleVersion();
  if (version.size() > 5) {
    std::string build = version.size() > 6 ? version.substr(6) : std::string();
    if (!build.empty()) return build;
  }
  return "0";
}

std::string KSCommon::getGetCarrierType() {
  static const char* names[] = {"UnknownCarrier", "ChinaMobile", "ChinaUnicom", "ChinaTelecom", "ChinaTietong"};
  int32_t type = ReachabilityManager::GetCarrierType();
  // Out-of-range carrier codes map to "UnknownCarrier".
  return type >= 0 && type <= 4 ? names[type] : names[0];
}

std::string KSCommon::getMainVersion() {
  std::string version = bundleVersion();
  if (version.size() > 5) return version.substr(0, 5);
  return version.empty() ? version : version.substr(0, version.size() - 1);
}

std::string KSCommon::getXua() {
  // Missing plist keys leave empty fields, for example V1_IPH_KS_1.2.3_456__.
  return fmt::format("V1_IPH_KS_{}_{}_{}_{}", getMainVersion(), getBuildVersion(), bundleString("Market version"),
                     bundleString("Channel version"));
}

void KSCommon::setScreenPixels(double width, double height) {
  gScreenWidth = width;
  gScreenHeight = height;
}

std::string KSCommon::percentEncode(const std::string& text) {
  return platform::URL::percentEncodeQueryValue(text);
}
