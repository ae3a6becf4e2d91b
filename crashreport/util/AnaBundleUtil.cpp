/*
 * Reads bundle metadata from the Info.plist under the sandbox bundle path, one key per getter, and
 * answers two path questions. A missing or unreadable file, a top level that is not a dictionary,
 * or a value that is not a string gives nullopt. The file is read again on every call.
 */
#include "crashreport/util/AnaBundleUtil.h"

#include <unistd.h>

#include <climits>

#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Sandbox.h"

std::optional<std::string> AnaBundleUtil::infoString(const char* key) {
  // Nothing is cached, so changes to the file show up on the next call.
  auto info = platform::PropertyList::readFromFile(platform::Sandbox::bundlePath() + "/Info.plist");
  if (!info || !info->isDictionary()) return std::nullopt;
  const platform::Value& value = (*info)[key];
  if (!value.isString()) return std::nullopt;
  return value.string();
}

std::optional<std::string> AnaBundleUtil::getBundleId() {
  return infoString("CFBundleIdentifier");
}
std::optional<std::string> AnaBundleUtil::getBundleName() {
  return infoString("CFBundleName");
}
std::optional<std::string> AnaBundleUtil::getBundleVersion() {
  return infoString("CFBundleVersion");
}

std::optional<std::string> AnaBundleUtil::getBundleExe() {
  // Without CFBundleExecutable in the plist, the name comes from the /proc/self/exe link.
  if (auto name = infoString("CFBundleExecutable")) return name;
  char path[PATH_MAX];
  // readlink does not add a terminator, so the string is built from the returned length n.
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return std::nullopt;
  std::string full(path, static_cast<size_t>(n));
  // With no slash, rfind gives npos and npos + 1 wraps to 0, so the whole link text is returned.
  return full.substr(full.rfind('/') + 1);
}

std::optional<std::string> AnaBundleUtil::getXBPCIBuildUUID() {
  return infoString("com.corvane.xbp.uuid");
}
std::optional<std::string> AnaBundleUtil::getQPXAppKey() {
  return infoString("APPKEY_MIRELO");
}
std::optional<std::string> AnaBundleUtil::getChannelId() {
  return infoString("CHANNEL_MIRELO");
}
std::optional<std::string> AnaBundleUtil::getUserDefineId() {
  return infoString("USERDEFINEDID_MIRELO");
}

std::string AnaBundleUtil::getBundleUserDoucmentPath() {
  return platform::Sandbox::documentsPath();
}

// True for any path under /private/var/mobile and for any path not under /var/mobile/Applications;
// false for a missing path and for paths under /var/mobile/Applications.
bool AnaBundleUtil::isDocPathInSys(const std::optional<std::string>& path) {
  if (!path) return false;
  if (path->rfind("/private/var/mobile", 0) == 0) return true;
  return path->rfind("/var/mobile/Applications", 0) != 0;
}
