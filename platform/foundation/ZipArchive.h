#pragma once
// Zip archives (minizip underneath): listing and extracting into a folder. Archives come from
// outside (downloaded packages), so extraction refuses, before anything is written, an archive with
// an entry that would leave the folder (an absolute path, a ".." component, a drive letter, a
// symbolic link or another special file) or that breaks a limit; sizes are checked again while
// reading, whatever the archive declares.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform {

struct ZipEntry {
  std::string name;  // as stored ("/" separated)
  uint64_t size = 0;  // declared uncompressed size
  uint64_t compressedSize = 0;
  bool isDirectory = false;
  bool isSymbolicLink = false;
};

struct ZipLimits {
  static constexpr size_t kDefaultMaxEntries = 10000;
  static constexpr uint64_t kDefaultMaxEntrySize = 64ull * 1024 * 1024;
  static constexpr uint64_t kDefaultMaxTotalSize = 256ull * 1024 * 1024;
  static constexpr size_t kMaxNameLength = 1024;

  size_t maxEntries = kDefaultMaxEntries;
  uint64_t maxEntrySize = kDefaultMaxEntrySize;
  uint64_t maxTotalSize = kDefaultMaxTotalSize;
};

enum class ZipError {
  kNone,
  kCannotOpen,      // no such file or not readable
  kCorrupt,         // not a zip archive, a broken entry, a CRC mismatch
  kUnsafeEntry,     // an entry that would leave the folder, a link or special file, an encrypted entry
  kTooManyEntries,
  kTooLarge,        // an entry or the whole archive past its size limit
  kWriteFailed,
};

// A short English description of the error, for logs.
const char* zipErrorText(ZipError error);

class ZipArchive {
 public:
  // The entries of the archive; absent with the reason in `error`.
  static std::optional<std::vector<ZipEntry>> list(const std::string& archivePath, const ZipLimits& limits = {},
                                                   ZipError* error = nullptr);
  // Extracts every entry under `folder` (created when missing). On an unsafe or oversized archive
  // nothing is written; on a corrupt entry found while reading, the files already written stay
  // and the broken one is removed.
  static ZipError extract(const std::string& archivePath, const std::string& folder, const ZipLimits& limits = {});

  // True when the stored name, taken as a relative path, stays inside its folder.
  static bool isSafeEntryName(const std::string& name);
};

}  // namespace platform
