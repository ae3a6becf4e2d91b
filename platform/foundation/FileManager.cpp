#include "platform/foundation/FileManager.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>

namespace platform {

namespace {

bool failWith(std::string* error, const std::string& what, const std::string& path, int err) {
  if (error) *error = what + " \"" + path + "\": " + std::strerror(err);
  return false;
}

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

std::string parentOf(const std::string& path) {
  auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

void syncDirectory(const std::string& dir) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}

}  // namespace

uint32_t FileManager::umask() {
  // Read without changing it: setting and restoring the mask would race with other threads.
  static uint32_t mask = [] {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
      if (line.rfind("Umask:", 0) == 0) return static_cast<uint32_t>(std::strtoul(line.c_str() + 6, nullptr, 8));
    }
    return 022u;
  }();
  return mask;
}

bool FileManager::fileExists(const std::string& path, bool* isDirectory) {
  struct stat st;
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
    failWith(error, "cannot read", path, S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
    return std::nullopt;
  }
  Data out;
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
  if (path.empty() || path.back() == '/') return failWith(error, "not a file path", path, EINVAL);
  uint32_t mode;
  struct stat st;
  if (permissions) {
    mode = *permissions;
  } else if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
    mode = st.st_mode & 07777;
  } else {
    mode = 0666 & ~umask();
  }

  std::string temp = path + ".tmp.XXXXXX";
  int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return failWith(error, "cannot create a temporary file beside", path, errno);
  auto abandon = [&](const char* what) {
    int err = errno;
    ::close(fd);
    ::unlink(temp.c_str());
    return failWith(error, what, path, err);
  };
  if (!writeAll(fd, data)) return abandon("cannot write");
  if (::fchmod(fd, mode) != 0) return abandon("cannot set permissions of");
  if (::fsync(fd) != 0) return abandon("cannot flush");
  if (::close(fd) != 0) {
    int err = errno;
    ::unlink(temp.c_str());
    return failWith(error, "cannot close", path, err);
  }
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    int err = errno;
    ::unlink(temp.c_str());
    return failWith(error, "cannot replace", path, err);
  }
  syncDirectory(parentOf(path));
  return true;
}

bool FileManager::writeInPlace(const std::string& path, ByteView data, std::string* error) {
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
    if (::mkdir(p.c_str(), mode) == 0) {
      // mkdir applies the umask; explicit permissions are meant as given.
      if (permissions) ::chmod(p.c_str(), *permissions);
      return 0;
    }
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
  if (::lstat(path.c_str(), &st) != 0) return failWith(error, "cannot remove", path, errno);
  std::error_code ec;
  std::filesystem::remove_all(std::filesystem::path(path), ec);
  if (ec) return failWith(error, "cannot remove", path, ec.value());
  return true;
}

bool FileManager::moveItem(const std::string& from, const std::string& to, std::string* error) {
  struct stat st;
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
  std::sort(names.begin(), names.end());
  return names;
}

std::optional<FileAttributes> FileManager::attributesOfItem(const std::string& path, std::string* error) {
  struct statx sx;
  if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0) {
    failWith(error, "cannot read attributes of", path, errno);
    return std::nullopt;
  }
  FileAttributes a;
  if (S_ISREG(sx.stx_mode)) {
    a.type = FileAttributes::Type::Regular;
  } else if (S_ISDIR(sx.stx_mode)) {
    a.type = FileAttributes::Type::Directory;
  } else if (S_ISLNK(sx.stx_mode)) {
    a.type = FileAttributes::Type::SymbolicLink;
  }
  a.size = sx.stx_size;
  a.permissions = sx.stx_mode & 07777;
  a.modificationDate = Date(static_cast<double>(sx.stx_mtime.tv_sec) + sx.stx_mtime.tv_nsec / 1e9);
  if (sx.stx_mask & STATX_BTIME) {
    a.creationDate = Date(static_cast<double>(sx.stx_btime.tv_sec) + sx.stx_btime.tv_nsec / 1e9);
  }
  return a;
}

bool FileManager::setPermissions(const std::string& path, uint32_t permissions, std::string* error) {
  if (::chmod(path.c_str(), permissions) != 0) return failWith(error, "cannot set permissions of", path, errno);
  return true;
}

}  // namespace platform
