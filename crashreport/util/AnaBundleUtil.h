#pragma once
// AnaBundleUtil: facts of the app's bundle, read from the bundle's Info.plist.

#include <optional>
#include <string>

class AnaBundleUtil {
 public:
  static std::optional<std::string> getBundleId();
  static std::optional<std::string> getBundleName();
  static std::optional<std::string> getBundleVersion();
  // "CFBundleExecutable", else the name of the running program.
  static std::optional<std::string> getBundleExe();
  static std::optional<std::string> getXBPCIBuildUUID();  // "com.corvane.xbp.uuid"
  static std::optional<std::string> getQPXAppKey();       // "APPKEY_MIRELO"
  static std::optional<std::string> getChannelId();       // "CHANNEL_MIRELO"
  static std::optional<std::string> getUserDefineId();    // "USERDEFINEDID_MIRELO"
  static std::string getBundleUserDoucmentPath();
  // False for no path; true under "/private/var/mobile"; otherwise true unless the path lies
  // under "/var/mobile/Applications".
  static bool isDocPathInSys(const std::optional<std::string>& path);

 private:
  static std::optional<std::string> infoString(const char* key);
};
