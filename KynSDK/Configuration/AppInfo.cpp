/*
 * Builds an AppInfo either from its five values or from a keyed archive, and writes it back with
 * the same five keys, so an archived AppInfo unarchives to the same values.
 */
#include "KynSDK/Configuration/AppInfo.h"

#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"

AppInfo::AppInfo(int32_t appId, std::optional<std::string> appName, std::optional<std::string> appVersion,
                 std::optional<std::string> xua, std::optional<std::string> releaseVersion)
    : appId_(appId),
      appName_(std::move(appName)),
      appVersion_(std::move(appVersion)),
      xua_(std::move(xua)),
      releaseVersion_(std::move(releaseVersion)) {}

AppInfo::AppInfo(platform::KeyedUnarchiver& coder)
    : appId_(coder.decodeInt32ForKey("appId")),
      appName_(coder.decodeStringForKey("appName")),
      appVersion_(coder.decodeStringForKey("appVersion")),
      xua_(coder.decodeStringForKey("xua")),
      releaseVersion_(coder.decodeStringForKey("releaseVersion")) {}

// Unset strings are not written at all, so they are absent from the archive rather than stored as
// empty text.
void AppInfo::encodeWithCoder(platform::KeyedArchiver& coder) const {
  coder.encodeInt32(appId_, "appId");
  if (appName_) coder.encodeString(*appName_, "appName");
  if (appVersion_) coder.encodeString(*appVersion_, "appVersion");
  if (xua_) coder.encodeString(*xua_, "xua");
  if (releaseVersion_) coder.encodeString(*releaseVersion_, "releaseVersion");
}
