#pragma once
// platform::Sandbox: the app's home folder. The host gives the root at start-up; under it live
// the phone's folders Documents, Library, Library/Caches and tmp, created when the root is set.
// The read-only bundle (the app's resources) lives elsewhere; its path is settable.
//
// Without an explicit root, the root comes from the default provider (tests install one that
// gives a fresh folder per test), else from $TWYN_SANDBOX, else "./sandbox".

#include <functional>
#include <optional>
#include <string>

namespace platform {

class Sandbox {
 public:
  // Sets the root and creates the standard folders; false when they cannot be created.
  static bool setRoot(const std::string& root, std::string* error = nullptr);
  // The root (the home directory); made ready on first use when none was set.
  static std::string root();
  static std::string homeDirectory() { return root(); }
  static std::string documentsPath();
  static std::string libraryPath();
  static std::string cachesPath();
  static std::string tmpPath();
  // A path below the root ("Library/OrvoConf" → <root>/Library/OrvoConf).
  static std::string pathInHome(const std::string& relative);

  // The bundle folder ($TWYN_RESOURCES, else "./resources", until set).
  static std::string bundlePath();
  static void setBundlePath(const std::string& path);
  // The path of a bundle resource when the file exists ("errorCodeConfig", "plist", or the full
  // name with an empty type). Names that climb out of the bundle ("..") are refused.
  static std::optional<std::string> pathForResource(const std::string& name, const std::string& type = "");

  // Where the root comes from when none was set (tests).
  static void setDefaultRootProvider(std::function<std::string()> provider);
  // Forgets the root and the bundle path (the provider stays).
  static void resetForTesting();
};

}  // namespace platform
