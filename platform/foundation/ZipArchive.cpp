/*
 * Lists and extracts zip archives through minizip, checking each entry. Both list and extract open
 * the file with openArchive and run scan, which reads every entry header through readEntry and
 * rejects the archive on the first unsafe name, special file, encrypted entry or broken limit.
 * extract writes only after the scan passes, then walks the archive again in the same order,
 * creating folders with makeFolders and streaming each file in fixed chunks while recounting the
 * real bytes against the same limits.
 */
#include "platform/foundation/ZipArchive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unzip.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace platform {

namespace {

// The "version made by" high byte that marks Unix-made entries, whose external attributes carry a
// file mode.
constexpr unsigned kHostUnix = 3;
constexpr size_t kReadChunk = 64 * 1024;

// Deleter so an unzFile is closed on every return path.
struct UnzCloser {
  void operator()(void* f) const {
    if (f) unzClose(static_cast<unzFile>(f));
  }
};
using Archive = std::unique_ptr<void, UnzCloser>;

std::vector<std::string> componentsOf(const std::string& name) {
  std::vector<std::string> parts;
  std::string part;
  for (char c : name) {
    if (c == '/' || c == '\\') {
      parts.push_back(part);
      part.clear();
    } else {
      part.push_back(c);
    }
  }
  parts.push_back(part);
  return parts;
}

// Reads the current entry's header; kCorrupt when it cannot be read.
ZipError readEntry(unzFile zip, const ZipLimits& limits, ZipEntry& entry, unz_file_info64& info) {
  // One extra byte for the terminator; the stored length decides below whether the name was too
  // long.
  char name[ZipLimits::kMaxNameLength + 1];
  if (unzGetCurrentFileInfo64(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK) {
    return ZipError::kCorrupt;
  }
  // size_filename is the stored length even when the copy into name was cut short, so an over-long
  // name is refused before it is used as an index.
  if (info.size_filename > ZipLimits::kMaxNameLength) return ZipError::kUnsafeEntry;
  name[info.size_filename] = '\0';
  if (std::strlen(name) != info.size_filename) return ZipError::kUnsafeEntry;  // a NUL inside the name
  entry.name.assign(name, info.size_filename);
  entry.size = info.uncompressed_size;
  entry.compressedSize = info.compressed_size;
  entry.isDirectory = !entry.name.empty() && (entry.name.back() == '/' || entry.name.back() == '\\');
  // In the zip format the upper 16 bits of the external attributes hold a Unix mode when the entry
  // was made on Unix.
  unsigned mode = static_cast<unsigned>((info.external_fa >> 16) & 0xFFFF);
  unsigned type = mode & S_IFMT;
  // A type of 0 means no mode was stored, and then only the trailing separator marks a directory.
  if ((info.version >> 8) == kHostUnix && type != 0) {
    entry.isSymbolicLink = type == S_IFLNK;
    if (type == S_IFDIR) entry.isDirectory = true;
    if (type != S_IFREG && type != S_IFDIR) return ZipError::kUnsafeEntry;  // links, devices, pipes
  }
  if (!ZipArchive::isSafeEntryName(entry.name)) return ZipError::kUnsafeEntry;
  if (info.flag & 1) return ZipError::kUnsafeEntry;  // encrypted
  // Only the declared size is checked here; extract recounts the real bytes.
  if (entry.size > limits.maxEntrySize) return ZipError::kTooLarge;
  return ZipError::kNone;
}

ZipError openArchive(const std::string& path, Archive& archive) {
  struct stat st{};
  // Checking for a readable regular file first makes a missing or unreadable path give kCannotOpen
  // rather than kCorrupt.
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || ::access(path.c_str(), R_OK) != 0) {
    return ZipError::kCannotOpen;
  }
  archive.reset(unzOpen64(path.c_str()));
  return archive ? ZipError::kNone : ZipError::kCorrupt;
}

// Lists and checks every entry.
ZipError scan(unzFile zip, const ZipLimits& limits, std::vector<ZipEntry>& entries) {
  unz_global_info64 global{};
  if (unzGetGlobalInfo64(zip, &global) != UNZ_OK) return ZipError::kCorrupt;
  // The declared count is checked first and the walked count again inside the loop, in case the
  // two disagree.
  if (global.number_entry > limits.maxEntries) return ZipError::kTooManyEntries;
  uint64_t total = 0;
  int status = unzGoToFirstFile(zip);
  while (status == UNZ_OK) {
    if (entries.size() >= limits.maxEntries) return ZipError::kTooManyEntries;
    ZipEntry entry;
    unz_file_info64 info{};
    if (ZipError e = readEntry(zip, limits, entry, info); e != ZipError::kNone) return e;
    total += entry.size;
    // total sums the declared uncompressed sizes of all entries.
    if (total > limits.maxTotalSize) return ZipError::kTooLarge;
    entries.push_back(std::move(entry));
    status = unzGoToNextFile(zip);
  }
  // Any stop other than the end of the list means the entry walk broke.
  return status == UNZ_END_OF_LIST_OF_FILE ? ZipError::kNone : ZipError::kCorrupt;
}

// Creates each folder on the way, refusing a path component that exists as anything but a real folder.
bool makeFolders(const std::string& root, const std::vector<std::string>& parts, size_t count) {
  // Takes parts[0..count); empty and "." parts are skipped exactly as in joined, so both build the
  // same path.
  std::string path = root;
  for (size_t i = 0; i < count; ++i) {
    if (parts[i].empty() || parts[i] == ".") continue;
    path += "/" + parts[i];
    if (::mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) return false;
    struct stat st{};
    // lstat does not follow links, so a symbolic link or a file standing where a folder should be
    // fails the extraction.
    if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  }
  return true;
}

std::string joined(const std::string& root, const std::vector<std::string>& parts) {
  std::string path = root;
  for (const auto& p : parts) {
    if (p.empty() || p == ".") continue;
    path += "/" + p;
  }
  return path;
}

}  // namespace

const char* zipErrorText(ZipError error) {
  switch (error) {
    case ZipError::kNone: return "no error";
    case ZipError::kCannotOpen: return "the archive cannot be opened";
    case ZipError::kCorrupt: return "the archive is corrupt";
    case ZipError::kUnsafeEntry: return "the archive holds an entry that would leave its folder";
    case ZipError::kTooManyEntries: return "the archive holds too many entries";
    case ZipError::kTooLarge: return "the archive is too large";
    case ZipError::kWriteFailed: return "an entry cannot be written";
  }
  // Reached only for a value outside the enumerators.
  return "unknown error";
}

bool ZipArchive::isSafeEntryName(const std::string& name) {
  // Names starting at the root or with a drive letter, such as "C:x", are refused.
  if (name.empty() || name[0] == '/' || name[0] == '\\') return false;
  if (name.size() >= 2 && name[1] == ':') return false;  // a drive letter
  bool any = false;
  for (const auto& part : componentsOf(name)) {
    // Any ".." is refused, even in "a/../b", which would stay inside.
    if (part == "..") return false;
    if (!part.empty() && part != ".") any = true;
  }
  // A name made only of empty or "." parts, such as "./", names nothing and is refused.
  return any;
}

std::optional<std::vector<ZipEntry>> ZipArchive::list(const std::string& archivePath, const ZipLimits& limits,
                                                      ZipError* error) {
  Archive archive;
  std::vector<ZipEntry> entries;
  ZipError e = openArchive(archivePath, archive);
  if (e == ZipError::kNone) e = scan(static_cast<unzFile>(archive.get()), limits, entries);
  if (error) *error = e;
  if (e != ZipError::kNone) return std::nullopt;
  return entries;
}

ZipError ZipArchive::extract(const std::string& archivePath, const std::string& folder, const ZipLimits& limits) {
  Archive archive;
  if (ZipError e = openArchive(archivePath, archive); e != ZipError::kNone) return e;
  auto zip = static_cast<unzFile>(archive.get());
  std::vector<ZipEntry> entries;
  // The whole archive is scanned before the target folder is made, so a rejected archive writes
  // nothing.
  if (ZipError e = scan(zip, limits, entries); e != ZipError::kNone) return e;

  if (::mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) return ZipError::kWriteFailed;
  uint64_t total = 0;
  std::vector<char> buffer(kReadChunk);
  int status = unzGoToFirstFile(zip);
  // The second walk follows the same order as scan, so entries[i] describes the current file; it
  // also stops if minizip reports fewer files.
  for (size_t i = 0; status == UNZ_OK && i < entries.size(); ++i, status = unzGoToNextFile(zip)) {
    const ZipEntry& entry = entries[i];
    auto parts = componentsOf(entry.name);
    if (entry.isDirectory) {
      if (!makeFolders(folder, parts, parts.size())) return ZipError::kWriteFailed;
      continue;
    }
    // Only the folders above the file; parts is never empty, so size() - 1 does not wrap.
    if (!makeFolders(folder, parts, parts.size() - 1)) return ZipError::kWriteFailed;
    std::string path = joined(folder, parts);
    if (unzOpenCurrentFile(zip) != UNZ_OK) return ZipError::kCorrupt;
    // O_NOFOLLOW refuses a symbolic link at the file's own path; O_TRUNC overwrites an existing
    // file.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
      unzCloseCurrentFile(zip);
      return ZipError::kWriteFailed;
    }
    ZipError failure = ZipError::kNone;
    uint64_t written = 0;
    while (failure == ZipError::kNone) {
      int n = unzReadCurrentFile(zip, buffer.data(), static_cast<unsigned>(buffer.size()));
      // 0 marks the end of the entry's data.
      if (n == 0) break;
      if (n < 0) {
        failure = ZipError::kCorrupt;
        break;
      }
      written += static_cast<uint64_t>(n);
      total += static_cast<uint64_t>(n);
      // The declared sizes were checked; the bytes themselves are counted too.
      if (written > limits.maxEntrySize || total > limits.maxTotalSize) {
        failure = ZipError::kTooLarge;
        break;
      }
      if (::write(fd, buffer.data(), static_cast<size_t>(n)) != n) failure = ZipError::kWriteFailed;
    }
    // The entry is closed even after a failure; its result counts only when nothing failed
    // earlier, so the first error is the one reported.
    int closed = unzCloseCurrentFile(zip);
    if (failure == ZipError::kNone && closed != UNZ_OK) failure = ZipError::kCorrupt;  // CRC mismatch
    if (::close(fd) != 0 && failure == ZipError::kNone) failure = ZipError::kWriteFailed;
    if (failure != ZipError::kNone) {
      ::unlink(path.c_str());
      return failure;
    }
  }
  return status == UNZ_OK || status == UNZ_END_OF_LIST_OF_FILE ? ZipError::kNone : ZipError::kCorrupt;
}

}  // namespace platform
