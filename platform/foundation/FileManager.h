#pragma once
// platform::FileManager: the file operations the system's code uses. Paths are UTF-8 texts.
// Every operation reports failure through its result; error, when given, receives a text that
// names the path and the system's reason. Nothing is thrown.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Data.h"
#include "platform/foundation/Date.h"

namespace platform {

struct FileAttributes {
  enum class Type { Regular, Directory, SymbolicLink, Other };
  Type type = Type::Other;
  uint64_t size = 0;
  Date modificationDate;
  // Absent where the file system or kernel does not keep it.
  std::optional<Date> creationDate;
  // Permission bits (for example 0600).
  uint32_t permissions = 0;
};

class FileManager {
 public:
  // True when something exists at the path (a symbolic link is followed); isDirectory, when
  // given, tells whether it is a folder.
  static bool fileExists(const std::string& path, bool* isDirectory = nullptr);

  // The whole content of a regular file.
  static std::optional<Data> contentsAtPath(const std::string& path, std::string* error = nullptr);

  // Replaces the file atomically: the bytes go to a temporary file beside it, which is flushed to
  // disk and renamed over the path, so readers see the old or the new content, never a part.
  // On failure the old file is untouched. The new file gets the given permissions, else those of
  // the file it replaces, else the usual ones for a new file (0666 less the umask).
  // The first write into a folder removes the temporary files that killed writers left there:
  // those whose writer's process is gone, or untouched for kStaleTempFileAge.
  static constexpr std::chrono::seconds kStaleTempFileAge{3600};
  static bool writeAtomically(const std::string& path, ByteView data, std::string* error = nullptr,
                              std::optional<uint32_t> permissions = std::nullopt);
  // Writes the file in place (truncating it first; created when missing).
  static bool writeInPlace(const std::string& path, ByteView data, std::string* error = nullptr);

  // Creates the folder (and its missing parents when withIntermediates). An existing folder is
  // success. New folders get the given permissions, else 0777 less the umask.
  static bool createDirectory(const std::string& path, bool withIntermediates = true, std::string* error = nullptr,
                              std::optional<uint32_t> permissions = std::nullopt);

  // Removes a file, a symbolic link (not its target) or a folder with everything in it. false
  // when nothing is there.
  static bool removeItem(const std::string& path, std::string* error = nullptr);

  // Renames or moves an item; fails when something already exists at the destination.
  static bool moveItem(const std::string& from, const std::string& to, std::string* error = nullptr);

  // Names of the entries of a folder, sorted, without "." and "..".
  static std::optional<std::vector<std::string>> contentsOfDirectory(const std::string& path,
                                                                     std::string* error = nullptr);

  // Attributes of the item itself (a symbolic link is not followed).
  static std::optional<FileAttributes> attributesOfItem(const std::string& path, std::string* error = nullptr);

  static bool setPermissions(const std::string& path, uint32_t permissions, std::string* error = nullptr);

  // The process's file-creation mask.
  static uint32_t umask();
};

}  // namespace platform
