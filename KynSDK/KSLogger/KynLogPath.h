#pragma once
// KynLogPath: the path helpers of the shared logger, also used by other parts of the service.

#include <cstdint>
#include <optional>
#include <string>

class KynLogPath {
 public:
  // The text before the last "/"; none when the path has no "/".
  static std::optional<std::string> getParentDir(const std::optional<std::string>& path);
  // The text after the last "/"; the path itself when it has none.
  static std::string getPathFileName(const std::string& path);
  // The app's Documents folder.
  static std::string DocPath();
  // false for an empty path, else whether something exists there.
  static bool isFileExist(const std::string& path);
  // Size in bytes of a regular file; 0 for an empty path, a missing file or a folder.
  static int32_t getFileSize(const std::string& path);
};
