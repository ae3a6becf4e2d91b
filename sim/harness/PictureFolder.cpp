/*
 * Creates the run's picture folder and writes every picture file through one held directory
 * descriptor. make() chooses between the asked folder and a fresh stamped subfolder inside it,
 * pins the chosen folder with hold(), and proves it takes files with a throwaway probe. Only then
 * is folder_ set, which is what made() reports. writeNew and copyNew both open through createNew,
 * which refuses taken names, and unlink a partly written file with removeBegun. readBack reads
 * through the same descriptor with a size cap.
 */
#include "sim/harness/PictureFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

// Fresh folders tried in one second before giving up ("<stamp>", "<stamp>-2", ...).
constexpr int kPictureFolderFreshTries = 1000;
// A picture read back for the contact sheet is at most this large (the run's own renders are far
// smaller).
constexpr size_t kPictureFolderMaxReadBack = 64u << 20;
// A run's name in a folder's name is cut to this many bytes.
constexpr size_t kPictureFolderNameBytes = 64;

// Local time to the second, so two runs started in the same second get the same base name; make()
// then adds "-2", "-3" and so on.
std::string pictureFolderStamp() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  return stamp;
}

// Letters, digits, "_", "-" and "." of a run's name, the others as "_" (never "." or ".." alone).
std::string pictureFolderSafeName(const std::string& name) {
  // The name is cut first, then cleaned: a 100-byte name keeps its first 64 bytes, and each byte
  // outside the allowed set, including each byte of a multibyte character, becomes "_".
  std::string out = name.substr(0, kPictureFolderNameBytes);
  for (char& c : out)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-' && c != '.') c = '_';
  // A name of dots alone could name the current or parent folder, so it becomes "run", as does the
  // empty name; "..x" is kept.
  if (out.empty() || out.find_first_not_of('.') == std::string::npos) out = "run";
  return out;
}

// "pics/" names the folder "pics": without the trailing separators (but "/" stays "/").
std::filesystem::path pictureFolderWithoutTrailingSlash(std::filesystem::path path) {
  while (!path.empty() && !path.has_filename() && path != path.root_path()) path = path.parent_path();
  return path;
}

}  // namespace

// Only normalizes its inputs; nothing touches the disk until unusable() or make().
PictureFolder::PictureFolder(std::filesystem::path asked, std::string runName, bool alwaysFresh)
    : asked_(pictureFolderWithoutTrailingSlash(std::move(asked))),
      runName_(pictureFolderSafeName(runName)),
      alwaysFresh_(alwaysFresh) {}

PictureFolder::~PictureFolder() {
  if (folderFd_ >= 0) ::close(folderFd_);
}

bool PictureFolder::hold(const std::filesystem::path& folder, std::string* error) {
  // O_NOFOLLOW fails on a link as the last part of the path and O_DIRECTORY on a non-folder; fstat
  // then checks the opened object itself, so a folder swapped after mkdir is caught here.
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  struct stat st {};
  if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) {
    *error = "the pictures folder " + printablePath(folder) +
             " is not a folder of this user's (a link, or replaced while the run made it)";
    if (fd >= 0) ::close(fd);
    return false;
  }
  // From here on every file is opened relative to this descriptor, not to the path.
  folderFd_ = fd;
  return true;
}

// Its result is not checked: the caller has already set the reason for the failure.
void PictureFolder::removeBegun(const std::string& name) const { ::unlinkat(folderFd_, name.c_str(), 0); }

// The run's name is cleaned as in the constructor, so it is one path part under "pictures".
std::filesystem::path PictureFolder::defaultBase(const std::string& runName) {
  return std::filesystem::path(TWYN_BUILD_DIR) / "pictures" / pictureFolderSafeName(runName);
}

std::optional<std::string> PictureFolder::unusable() const {
  std::error_code ec;
  const auto status = std::filesystem::status(asked_, ec);
  // A missing path, or one whose status cannot be read, passes; status follows links, so a link to
  // a folder counts as a folder.
  if (std::filesystem::exists(status) && !std::filesystem::is_directory(status))
    return "the pictures folder " + printablePath(asked_) + " is not a folder";
  return std::nullopt;
}

bool PictureFolder::make(std::string* error, std::string* note) {
  if (made()) return true;
  std::error_code ec;
  // The folder asked for is used as it is only when this run's own mkdir made it (its parents are
  // made as needed): two runs given one new folder at once cannot both take it. A folder that is
  // there already, even empty, gets a fresh folder of the run's own inside it.
  bool madeHere = false;
  // symlink_status does not follow links, so a dangling link counts as there and mkdir is not
  // tried on it.
  if (!std::filesystem::exists(std::filesystem::symlink_status(asked_, ec))) {
    ec.clear();
    if (asked_.has_parent_path()) std::filesystem::create_directories(asked_.parent_path(), ec);
    if (!ec) {
      // A plain mkdir for the last part: EEXIST means another process made it first, so madeHere
      // stays false and a fresh subfolder is made instead.
      if (::mkdir(asked_.c_str(), 0777) == 0) {
        madeHere = true;
      } else if (errno != EEXIST) {
        ec = std::error_code(errno, std::generic_category());
      }
    }
  }
  // ec may come from create_directories, from mkdir or from is_directory itself.
  if (ec || !std::filesystem::is_directory(asked_, ec)) {
    *error = "the pictures folder " + printablePath(asked_) + " cannot be made" +
             (ec ? ": " + ec.message() : std::string(" (it is not a folder)"));
    return false;
  }
  std::filesystem::path folder = asked_;
  // Example: an existing "pics" that is not the default gives base "<run>-<stamp>"; the default
  // folder always gets base "<stamp>".
  const bool fresh = alwaysFresh_ || !madeHere;
  if (fresh) {
    const std::string base = alwaysFresh_ ? pictureFolderStamp() : runName_ + "-" + pictureFolderStamp();
    int n = 1;
    for (;; ++n) {
      // Tries base, base-2, base-3 and so on up to base-1000; any error other than EEXIST stops at
      // once.
      folder = asked_ / (n == 1 ? base : base + "-" + std::to_string(n));
      if (::mkdir(folder.c_str(), 0777) == 0) break;
      if (errno != EEXIST || n >= kPictureFolderFreshTries) {
        *error = "no folder of the run's own can be made in the pictures folder " + printablePath(asked_) + ": " +
                 std::strerror(errno);
        return false;
      }
    }
  }
  // Held open from here on: every file goes into this very folder.
  if (!hold(folder, error)) return false;
  // The probe is a new file of a name no other file has (a file of the user's is never touched).
  int fd = -1;
  std::string probe;
  // With O_EXCL an existing file is never opened; EEXIST moves to the next counter, and any other
  // error ends the search.
  for (int n = 0; n < kPictureFolderFreshTries && fd < 0; ++n) {
    probe = ".twyn-write-check-" + std::to_string(::getpid()) + "-" + std::to_string(n);
    fd = ::openat(folderFd_, probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    *error = "the pictures folder " + printablePath(folder) + " does not take files (no write permission?)";
    ::close(folderFd_);
    folderFd_ = -1;
    // Only a subfolder this run made fresh is removed; an asked folder this run made stays.
    if (fresh) ::rmdir(folder.c_str());
    return false;
  }
  ::close(fd);
  removeBegun(probe);
  // Set last, so made() stays false on every failure path above.
  folder_ = folder;
  if (note && fresh && !alwaysFresh_)
    *note = printablePath(asked_) + " is there already (what it holds is left as it is): this run's pictures go to " +
            printablePath(folder_);
  return true;
}

int PictureFolder::createNew(const std::string& name, std::string* error) {
  if (!made()) {
    *error = "the pictures folder is not made";
    return -1;
  }
  // The name must be one path part: a slash, "." or ".." would let openat reach outside the held
  // folder.
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) {
    *error = "\"" + name + "\" is not a file name";
    return -1;
  }
  const auto path = folder_ / name;
  // O_CREAT with O_EXCL fails on any existing entry, a link included, so nothing is replaced or
  // followed.
  const int fd = ::openat(folderFd_, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) {
    *error = printablePath(path) + (errno == EEXIST ? std::string(" is there already (not replaced)")
                                              : std::string(": ") + std::strerror(errno));
  }
  return fd;
}

bool PictureFolder::writeNew(const std::string& name, const void* data, size_t size, std::string* error) {
  const int fd = createNew(name, error);
  if (fd < 0) return false;
  const auto* bytes = static_cast<const char*>(data);
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd, bytes + done, size - done);
    // EINTR retries the same write; a zero return is reported as EIO, so the loop cannot spin.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      *error = printablePath(folder_ / name) + ": " + std::strerror(n < 0 ? errno : EIO);
      ::close(fd);
      removeBegun(name);
      return false;
    }
    done += static_cast<size_t>(n);
  }
  // close can report a write error that came late, so its failure also removes the file.
  if (::close(fd) != 0) {
    *error = printablePath(folder_ / name) + ": " + std::strerror(errno);
    removeBegun(name);
    return false;
  }
  return true;
}

bool PictureFolder::copyNew(const std::filesystem::path& from, const std::string& name, std::string* error) {
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) {
    *error = printablePath(from) + ": " + std::strerror(errno);
    return false;
  }
  const int out = createNew(name, error);
  if (out < 0) {
    ::close(in);
    return false;
  }
  char buffer[65536];
  bool ok = true;
  for (;;) {
    const ssize_t n = ::read(in, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *error = printablePath(from) + ": " + std::strerror(errno);
      ok = false;
      break;
    }
    if (n == 0) break;
    // A short write goes on from done; the inner break only leaves this loop, and ok stops the
    // outer one.
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = ::write(out, buffer + done, static_cast<size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        *error = printablePath(folder_ / name) + ": " + std::strerror(w < 0 ? errno : EIO);
        ok = false;
        break;
      }
      done += w;
    }
    if (!ok) break;
  }
  ::close(in);
  // A close error is reported only when nothing failed before, so the first reason is kept.
  if (::close(out) != 0 && ok) {
    *error = printablePath(folder_ / name) + ": " + std::strerror(errno);
    ok = false;
  }
  if (!ok) removeBegun(name);
  return ok;
}

std::optional<std::string> PictureFolder::readBack(const std::string& name) const {
  // Every failure, a missing file included, gives nullopt with no reason.
  if (folderFd_ < 0 || name.empty() || name.find('/') != std::string::npos) return std::nullopt;
  const int fd = ::openat(folderFd_, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string bytes;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    // Checked before appending: a file of exactly 64 MiB is returned, and one byte more gives
    // nullopt.
    if (bytes.size() + static_cast<size_t>(n) > kPictureFolderMaxReadBack) {
      ::close(fd);
      return std::nullopt;
    }
    bytes.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  return bytes;
}
