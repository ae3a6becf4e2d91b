/*
 * Implements the file operations on POSIX calls, reporting each failure as false or nullopt plus
 * an optional message. writeAtomically writes through a temporary file. It picks the mode, sweeps
 * stale temporaries from the target's folder once per process, writes and syncs a temporary beside
 * the target, renames it over the target and syncs the folder. The sweep recognizes temporaries
 * only by the name pattern writeAtomically creates, so the two must change together. Reads and
 * writes loop over partial transfers and retry on EINTR.
 */
#include "platform/foundation/FileManager.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <string_view>

namespace platform {

namespace {

// Always returns false, so callers can return its result directly; with a null error nothing is
// written. Example: "cannot open", "/a/b" and ENOENT give: cannot open "/a/b": No such file or
// directory.
bool failWith(std::string* error, const std::string& what, const std::string& path, int err) {
  if (error) *error = what + " \"" + path + "\": " + std::strerror(err);
  return false;
}

// A write may transfer fewer bytes than asked, so the loop advances by what was written. On
// failure, errno is left for the caller.
bool writeAll(int fd, ByteView data) {
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

// "a.txt" gives ".", "/a.txt" gives "/", and "/x/y/a.txt" gives "/x/y".
std::string parentOf(const std::string& path) {
  auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Syncing the folder makes the rename durable. A folder that cannot be opened, or a failing fsync,
// is passed over without a report.
void syncDirectory(const std::string& dir) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}

// A temporary file of writeAtomically is named "<file>.tmp.<writer's pid>.<6 random characters>".
constexpr const char* kTempMarker = ".tmp.";
constexpr size_t kTempRandomLength = 6;

// The suffix mkostemp puts in place of "XXXXXX" is six letters or digits; only that shape counts
// as a temporary.
bool isTempRandom(std::string_view text) {
  return text.size() == kTempRandomLength &&
         std::all_of(text.begin(), text.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); });
}

// Signal 0 sends nothing and only checks whether the process exists. Any failure other than ESRCH,
// such as EPERM for another user's process, counts as still running.
bool processIsGone(pid_t pid) {
  return ::kill(pid, 0) != 0 && errno == ESRCH;
}

// Whether a folder entry is a temporary file that no writer will finish: its writer's process is
// gone, or (whatever the name says, since a pid can be reused) it has not been touched for
// kStaleTempFileAge. A writer that is still running keeps its file.
bool isStaleTempFile(const std::string& dir, const std::string& name) {
  // rfind takes the last marker, so a target name that itself contains ".tmp." still parses. A
  // name that begins with the marker names no target and is skipped.
  size_t marker = name.rfind(kTempMarker);
  if (marker == std::string::npos || marker == 0) return false;
  std::string_view rest = std::string_view(name).substr(marker + std::strlen(kTempMarker));
  size_t dot = rest.find('.');
  // For "a.json.tmp.4321.Ab3xYz", rest is "4321.Ab3xYz": the dot is at 4, and both the pid text
  // "4321" and the random part "Ab3xYz" pass.
  if (dot == std::string_view::npos || dot == 0 || !isTempRandom(rest.substr(dot + 1))) return false;
  int64_t pid = 0;
  for (char c : rest.substr(0, dot)) {
    // Only digits are accepted. Checking the bound before each multiplication keeps a long digit
    // run from growing pid without limit.
    if (c < '0' || c > '9' || pid > INT32_MAX / 10) return false;
    pid = pid * 10 + (c - '0');
  }
  if (pid <= 0 || pid > INT32_MAX) return false;
  struct stat st;
  // lstat is used, so a symbolic link or folder whose name merely matches the pattern is never
  // removed.
  if (::lstat((dir + "/" + name).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  if (processIsGone(static_cast<pid_t>(pid))) return true;
  // File times are the file system's own, so they are compared with the real time.
  struct timespec now;
  ::clock_gettime(CLOCK_REALTIME, &now);
  // The comparison is strict, so a file exactly kStaleTempFileAge (3600 s) old is kept.
  return now.tv_sec - st.st_mtim.tv_sec > FileManager::kStaleTempFileAge.count();
}

// Removes the stale temporary files of a folder, the first time the process writes into it
// (later leftovers come from writers that end while this process runs, and wait for the next).
void sweepStaleTempFiles(const std::string& dir) {
  // Kept for the whole process (never destroyed): writers on any thread may still run while
  // static objects are destroyed at exit.
  static auto* mutex = new std::mutex;
  // Folders already swept. A repeated insert returns false, so each folder text is scanned at most
  // once per process, even when writers race.
  static auto* swept = new std::set<std::string>;
  {
    std::lock_guard lock(*mutex);
    if (!swept->insert(dir).second) return;
  }
  // A folder that cannot be opened is still marked as swept and is not tried again.
  DIR* d = ::opendir(dir.c_str());
  if (!d) return;
  // Names are collected first and unlinked after closedir, so the folder is not changed while
  // readdir walks it.
  std::vector<std::string> stale;
  while (dirent* entry = ::readdir(d)) {
    std::string name = entry->d_name;
    if (name.find(kTempMarker) != std::string::npos && isStaleTempFile(dir, name)) stale.push_back(name);
  }
  ::closedir(d);
  // unlink failures are ignored, for example when a concurrent sweep removed the file first.
  for (const auto& name : stale) ::unlink((dir + "/" + name).c_str());
}

}  // namespace

uint32_t FileManager::umask() {
  // Read without changing it: setting and restoring the mask would race with other threads.
  static uint32_t mask = [] {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
      // Parsed in base 8: "Umask:\t0022" gives 022.
      if (line.rfind("Umask:", 0) == 0) return static_cast<uint32_t>(std::strtoul(line.c_str() + 6, nullptr, 8));
    }
    return 022u;
  }();
  return mask;
}

bool FileManager::fileExists(const std::string& path, bool* isDirectory) {
  struct stat st;
  // stat follows links, so a dangling symbolic link reports false.
  if (path.empty() || ::stat(path.c_str(), &st) != 0) return false;
  if (isDirectory) *isDirectory = S_ISDIR(st.st_mode);
  return true;
}

std::optional<Data> FileManager::contentsAtPath(const std::string& path, std::string* error) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    failWith(error, "cannot open", path, errno);
    return std::nullopt;
  }
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    int err = errno;
    ::close(fd);
    failWith(error, "cannot read", path, err);
    return std::nullopt;
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    // Only regular files are read; a folder reports EISDIR and any other kind EINVAL.
    failWith(error, "cannot read", path, S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
    return std::nullopt;
  }
  Data out;
  // The fstat size is only a capacity hint. Reading runs until read returns 0, so a file that
  // grows or shrinks meanwhile yields what was actually read.
  out.reserve(static_cast<size_t>(st.st_size));
  uint8_t buf[64 * 1024];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      ::close(fd);
      failWith(error, "cannot read", path, err);
      return std::nullopt;
    }
    if (n == 0) break;
    out.insert(out.end(), buf, buf + n);
  }
  ::close(fd);
  return out;
}

bool FileManager::writeAtomically(const std::string& path, ByteView data, std::string* error,
                                  std::optional<uint32_t> permissions) {
  // A trailing slash names a folder, so it is refused before any temporary exists.
  if (path.empty() || path.back() == '/') return failWith(error, "not a file path", path, EINVAL);
  uint32_t mode;
  struct stat st;
  // Explicit permissions come first. Otherwise an existing regular file keeps its bits (st_mode
  // 0100644 gives 0644). Otherwise the mode is 0666 less the umask: with 022, 0644.
  if (permissions) {
    mode = *permissions;
  } else if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
    mode = st.st_mode & 07777;
  } else {
    mode = 0666 & ~umask();
  }

  sweepStaleTempFiles(parentOf(path));
  // From pid 4321, "/d/a.json" becomes "/d/a.json.tmp.4321.XXXXXX". mkostemp rewrites the X's in
  // the string and creates the file exclusively.
  std::string temp = path + kTempMarker + std::to_string(::getpid()) + ".XXXXXX";
  int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return failWith(error, "cannot create a temporary file beside", path, errno);
  // Saves errno before close and unlink can change it, and deletes the partial temporary, leaving
  // the target untouched.
  auto abandon = [&](const char* what) {
    int err = errno;
    ::close(fd);
    ::unlink(temp.c_str());
    return failWith(error, what, path, err);
  };
  if (!writeAll(fd, data)) return abandon("cannot write");
  // fchmod sets the chosen mode exactly, bypassing the umask, instead of the mode mkostemp created
  // the file with.
  if (::fchmod(fd, mode) != 0) return abandon("cannot set permissions of");
  // Flushing before the rename means the target name is only switched to content that is already
  // on disk.
  if (::fsync(fd) != 0) return abandon("cannot flush");
  if (::close(fd) != 0) {
    int err = errno;
    ::unlink(temp.c_str());
    return failWith(error, "cannot close", path, err);
  }
  // The temporary lives in the target's folder, so rename stays on one file system and replaces
  // the target in one step.
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    int err = errno;
    ::unlink(temp.c_str());
    return failWith(error, "cannot replace", path, err);
  }
  // A failed folder sync is not reported; the replacement has already happened.
  syncDirectory(parentOf(path));
  return true;
}

bool FileManager::writeInPlace(const std::string& path, ByteView data, std::string* error) {
  // Readers may see an empty or partial file, and a failed write leaves the file truncated. A new
  // file gets 0666 less the umask through open.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return failWith(error, "cannot open", path, errno);
  if (!writeAll(fd, data)) {
    int err = errno;
    ::close(fd);
    return failWith(error, "cannot write", path, err);
  }
  if (::close(fd) != 0) return failWith(error, "cannot close", path, errno);
  return true;
}

bool FileManager::createDirectory(const std::string& path, bool withIntermediates, std::string* error,
                                  std::optional<uint32_t> permissions) {
  if (path.empty()) return failWith(error, "cannot create folder", path, ENOENT);
  mode_t mode = permissions ? *permissions : 0777;
  auto makeOne = [&](const std::string& p) -> int {
    // chmod's result is ignored, and a folder that already existed keeps its own permissions.
    if (::mkdir(p.c_str(), mode) == 0) {
      // mkdir applies the umask; explicit permissions are meant as given.
      if (permissions) ::chmod(p.c_str(), *permissions);
      return 0;
    }
    // An existing folder counts as success; an existing non-folder at the name yields ENOTDIR.
    if (errno == EEXIST) {
      struct stat st;
      if (::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return 0;
      return ENOTDIR;
    }
    return errno;
  };
  if (!withIntermediates) {
    int err = makeOne(path);
    return err == 0 ? true : failWith(error, "cannot create folder", path, err);
  }
  size_t pos = 0;
  while (true) {
    // For "/a/b/c" the prefixes are "/a", then "/a/b", then the whole path, once find returns
    // npos. The search starts at 1, so a leading slash never ends a prefix.
    pos = path.find('/', pos + 1);
    std::string part = path.substr(0, pos);
    if (!part.empty() && part != "/") {
      int err = makeOne(part);
      if (err != 0) return failWith(error, "cannot create folder", part, err);
    }
    if (pos == std::string::npos) break;
  }
  return true;
}

bool FileManager::removeItem(const std::string& path, std::string* error) {
  struct stat st;
  if (path.empty()) return failWith(error, "cannot remove", path, ENOENT);
  // lstat comes first because remove_all reports success when nothing exists; this turns a missing
  // item into a failure.
  if (::lstat(path.c_str(), &st) != 0) return failWith(error, "cannot remove", path, errno);
  std::error_code ec;
  std::filesystem::remove_all(std::filesystem::path(path), ec);
  if (ec) return failWith(error, "cannot remove", path, ec.value());
  return true;
}

bool FileManager::moveItem(const std::string& from, const std::string& to, std::string* error) {
  struct stat st;
  // lstat is used, so even a dangling symbolic link at the destination blocks the move. rename
  // cannot cross file systems; such a move fails with EXDEV.
  if (::lstat(to.c_str(), &st) == 0) return failWith(error, "cannot move onto existing", to, EEXIST);
  if (::rename(from.c_str(), to.c_str()) != 0) return failWith(error, "cannot move", from, errno);
  return true;
}

std::optional<std::vector<std::string>> FileManager::contentsOfDirectory(const std::string& path, std::string* error) {
  DIR* dir = ::opendir(path.c_str());
  if (!dir) {
    failWith(error, "cannot list", path, errno);
    return std::nullopt;
  }
  std::vector<std::string> names;
  while (struct dirent* e = ::readdir(dir)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    names.emplace_back(e->d_name);
  }
  ::closedir(dir);
  // readdir's order is unspecified; sorting by byte value gives a stable one.
  std::sort(names.begin(), names.end());
  return names;
}

std::optional<FileAttributes> FileManager::attributesOfItem(const std::string& path, std::string* error) {
  struct statx sx;
  // STATX_BTIME is requested, but the kernel sets it in stx_mask only when it can supply the
  // creation time.
  if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0) {
    failWith(error, "cannot read attributes of", path, errno);
    return std::nullopt;
  }
  FileAttributes a;
  // Devices, sockets and pipes keep the default Type::Other.
  if (S_ISREG(sx.stx_mode)) {
    a.type = FileAttributes::Type::Regular;
  } else if (S_ISDIR(sx.stx_mode)) {
    a.type = FileAttributes::Type::Directory;
  } else if (S_ISLNK(sx.stx_mode)) {
    a.type = FileAttributes::Type::SymbolicLink;
  }
  a.size = sx.stx_size;
  a.permissions = sx.stx_mode & 07777;
  // Seconds plus nanoseconds: 12 s and 250000000 ns give 12.25.
  a.modificationDate = Date(static_cast<double>(sx.stx_mtime.tv_sec) + sx.stx_mtime.tv_nsec / 1e9);
  if (sx.stx_mask & STATX_BTIME) {
    a.creationDate = Date(static_cast<double>(sx.stx_btime.tv_sec) + sx.stx_btime.tv_nsec / 1e9);
  }
  return a;
}

bool FileManager::setPermissions(const std::string& path, uint32_t permissions, std::string* error) {
  // chmod follows symbolic links, so a link's target gets the bits.
  if (::chmod(path.c_str(), permissions) != 0) return failWith(error, "cannot set permissions of", path, errno);
  return true;
}

}  // namespace platform
