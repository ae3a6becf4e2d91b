/*
 * Builds the URLs that link this app and Parley, asks the platform's shared URL opener what it can
 * open, and opens URLs in this app's name. It also converts property lists to and from bytes. The
 * screen-scale and system-version answers are computed on first use and cached in one process-wide
 * state guarded by a mutex, which resetForTesting clears. The URL helpers keep no state and depend
 * only on the app id given.
 */
#include "share/ParleyApiUtil.h"

#include <mutex>

#include "platform/foundation/Immortal.h"
#include "platform/foundation/Pasteboard.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/URLOpener.h"
#include "platform/graphics/GraphicsSettings.h"

namespace {

// The information pasteboard holds one small dictionary.
constexpr size_t kMaxSDKInformationSize = 64 * 1024;

// The mutex guards all three fields; an empty optional means that answer has not been computed
// yet.
struct ParleyApiUtilState {
  std::mutex mutex;
  std::string systemVersion = "7.0";
  std::optional<bool> iOS7plus;
  std::optional<bool> twoXScreen;
};

ParleyApiUtilState& parleyApiUtilState() {
  // Never destroyed: threads may still use it while the process exits.
  static platform::Immortal<ParleyApiUtilState> sHolder;
  ParleyApiUtilState& s = *sHolder;
  return s;
}

}  // namespace

std::string ParleyApiUtil::getParleyUrl(const std::string& appId) {
  if (appId.empty()) return "";
  return std::string(kParleyScheme) + "://app/" + appId + "/";
}

std::string ParleyApiUtil::getParleyUrl(const std::string& appId, const std::string& extraUrl) {
  std::string url = getParleyUrl(appId);
  // An empty app id yields "" even when extra text is given, so the extra text is never returned
  // on its own.
  if (url.empty()) return url;
  return url + extraUrl;
}

std::string ParleyApiUtil::getAppUrl(const std::string& appId) {
  if (appId.empty()) return "";
  return appId + "://";
}

std::string ParleyApiUtil::getAppUrlWithPlatformId(const std::string& appId) {
  if (appId.empty()) return "";
  return getAppUrl(appId) + "platformId=parley";
}

bool ParleyApiUtil::isAppOpenUrl(const std::string& url, const std::string& appId) {
  if (appId.empty()) return false;
  return url.starts_with(getAppUrl(appId));
}

bool ParleyApiUtil::isAppInstalled(const std::string& appId) {
  std::string url = getAppUrl(appId);
  return !url.empty() && canOpenURL(url);
}

bool ParleyApiUtil::launchApp(const std::string& appId) {
  std::string url = getAppUrl(appId);
  return !url.empty() && openURL(url);
}

bool ParleyApiUtil::isPYAppSupportApi() {
  return canOpenURL(std::string(kParleyScheme) + "://");
}

std::string ParleyApiUtil::getSDKVersion() {
  if (auto board = platform::Pasteboard::pasteboardWithName(kSDKInformationPasteboardName, false)) {
    if (auto bytes = board->dataForPasteboardType("content")) {
      // Empty data or data over 64 KiB is refused before any parsing.
      auto info = propertyListFromData(*bytes, kMaxSDKInformationSize);
      if (info && info->isDictionary()) {
        const platform::Value& version = (*info)["version"];
        // A version stored as anything other than a string falls through to the fallback.
        if (version.isString()) return version.string();
      }
    }
  }
  return isPYAppSupportApi() ? "1.0" : "";
}

bool ParleyApiUtil::is2xScreen() {
  ParleyApiUtilState& s = parleyApiUtilState();
  std::lock_guard lock(s.mutex);
  // An exact comparison: a scale of 1.0 or 3.0 gives NO.
  if (!s.twoXScreen) s.twoXScreen = platform::GraphicsSettings::screenScale() == 2.0;
  return *s.twoXScreen;
}

bool ParleyApiUtil::openURL(const std::string& url) {
  // Info.plist is read from disk on every call.
  std::string self = bundleInfoDictionary()["CFBundleIdentifier"].string();
  return platform::URLOpener::shared().openURL(url, self);
}

bool ParleyApiUtil::canOpenURL(const std::string& url) {
  return platform::URLOpener::shared().canOpenURL(url);
}

std::optional<platform::Value> ParleyApiUtil::propertyListFromData(platform::ByteView data, size_t maxSize) {
  // The size check runs before the parser sees the bytes.
  if (data.empty() || data.size() > maxSize) return std::nullopt;
  return platform::PropertyList::read(data);
}

std::optional<platform::Data> ParleyApiUtil::dataFromPropertyList(const platform::Value& value) {
  if (value.isNull()) return std::nullopt;
  return platform::PropertyList::write(value, platform::PropertyList::Format::Binary);
}

bool ParleyApiUtil::isiOS7plus() {
  ParleyApiUtilState& s = parleyApiUtilState();
  std::lock_guard lock(s.mutex);
  // Text "6.1" gives NO and "7.0" gives YES. Once cached, the answer ignores later
  // setSystemVersion calls until resetForTesting.
  if (!s.iOS7plus) s.iOS7plus = platform::Value(s.systemVersion).doubleValue() > 6.9;
  return *s.iOS7plus;
}

void ParleyApiUtil::setSystemVersion(std::string version) {
  ParleyApiUtilState& s = parleyApiUtilState();
  std::lock_guard lock(s.mutex);
  s.systemVersion = std::move(version);
}

std::string ParleyApiUtil::systemVersion() {
  ParleyApiUtilState& s = parleyApiUtilState();
  std::lock_guard lock(s.mutex);
  return s.systemVersion;
}

platform::Value ParleyApiUtil::bundleInfoDictionary() {
  auto info = platform::PropertyList::readFromFile(platform::Sandbox::bundlePath() + "/Info.plist");
  if (!info || !info->isDictionary()) return platform::Value::emptyDictionary();
  return *info;
}

size_t ParleyApiUtil::utf16Length(std::string_view text) {
  // The platform's count: a malformed byte counts one unit, as its replacement character does.
  return static_cast<size_t>(platform::Text::utf16Length(text));
}

void ParleyApiUtil::resetForTesting() {
  ParleyApiUtilState& s = parleyApiUtilState();
  std::lock_guard lock(s.mutex);
  // Restores the default version and empties the caches, so the next calls compute them again.
  s.systemVersion = "7.0";
  s.iOS7plus.reset();
  s.twoXScreen.reset();
}
