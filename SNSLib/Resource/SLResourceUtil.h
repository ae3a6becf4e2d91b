#pragma once
// SLResourceUtil: file-path helpers over the bundle, Documents ("UserDir") and Caches ("CacheDir").
// Relative paths are joined below the folder as path components.

#include <optional>
#include <string>

#include "platform/foundation/Data.h"

class SLResourceUtil {
 public:
  static std::string filePathInBundle(const std::string& name);
  static std::string filePathInUserDir(const std::string& path);
  static std::string filePathInCacheDir(const std::string& path);
  static bool fileExistsAtUserDir(const std::string& path);
  static bool fileExistsAtCacheDir(const std::string& path);
  static std::optional<platform::Data> fileContentAtUserDir(const std::string& path);
  static std::optional<platform::Data> fileContentAtCacheDir(const std::string& path);
  static std::optional<platform::Data> fileContentInBundle(const std::string& name);
  static bool createDirectoryInUserDir(const std::string& path);
  static bool createDirectoryInCacheDir(const std::string& path);
  static bool deleteFileAtUserDir(const std::string& path);
  // Logs "error = ..." when the removal fails.
  static bool deleteFileAtCacheDir(const std::string& path);
  static bool createFileInUserDir(const std::string& path, const platform::Data& data);
  static bool createFileInCacheDir(const std::string& path, const platform::Data& data);
  // Deletes every entry of the folder whose extension equals `extname` (compared in lower case).
  static void deleteDirectoryContentWithExtnameAtUserDir(const std::string& extname, const std::string& path);
  static void deleteDirectoryContentWithExtnameAtCacheDir(const std::string& extname, const std::string& path);
};
