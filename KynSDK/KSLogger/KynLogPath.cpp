/*
 * Static path helpers for the logger. Two of them split a path at its last slash with plain string
 * work, and the others ask the platform sandbox and file manager for the Documents folder, whether
 * a path exists and how big a regular file is.
 */
#include "KynSDK/KSLogger/KynLogPath.h"

#include <limits>

#include "platform/foundation/FileManager.h"
#include "platform/foundation/Sandbox.h"

std::optional<std::string> KynLogPath::getParentDir(const std::optional<std::string>& path) {
  if (!path) return std::nullopt;
  auto slash = path->rfind('/');
  // A bare name has no parent, so the caller (openFile) skips creating a folder for it.
  if (slash == std::string::npos) return std::nullopt;
  return path->substr(0, slash);
}

std::string KynLogPath::getPathFileName(const std::string& path) {
  auto slash = path.rfind('/');
  if (slash == std::string::npos) return path;
  return path.substr(slash + 1);
}

std::string KynLogPath::DocPath() {
  return platform::Sandbox::documentsPath();
}

bool KynLogPath::isFileExist(const std::string& path) {
  if (path.empty()) return false;
  return platform::FileManager::fileExists(path);
}

int32_t KynLogPath::getFileSize(const std::string& path) {
  if (path.empty()) return 0;
  bool isDirectory = false;
  // fileExists alone is true for a folder, so the directory flag rules folders out before any
  // attributes are read.
  if (!platform::FileManager::fileExists(path, &isDirectory) || isDirectory) return 0;
  auto attributes = platform::FileManager::attributesOfItem(path);
  if (!attributes || attributes->type != platform::FileAttributes::Type::Regular) return 0;
  // Sizes past the int32 range are clamped, not wrapped: a 3 GiB file reports 2147483647.
  if (attributes->size > static_cast<uint64_t>(std::numeric_limits<int32_t>::max()))
    return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(attributes->size);
}
