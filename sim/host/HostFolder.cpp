/*
 * Makes or takes again the private folder inside the given one. It is first made with mode 0700,
 * then opened without following a link, and all checks go through that descriptor. A folder made
 * just now is forced to exactly 0700. One that already existed must belong to the effective user
 * and have no group or other bits. Any failure writes the reason, after the folder's printable
 * path, into *error and returns nullopt.
 */
#include "sim/host/HostFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "sim/paths/PrintablePath.h"

std::optional<std::filesystem::path> hostPrivateFolder(const std::filesystem::path& given, std::string* error) {
  const auto folder = given / kHostPrivateFolderName;
  auto fail = [&](const std::string& why) {
    *error = printablePath(folder) + " " + why;
    return std::nullopt;
  };
  const bool made = ::mkdir(folder.c_str(), 0700) == 0;
  // EEXIST is not a failure: the existing entry is taken again, but only if it passes the checks
  // below.
  if (!made && errno != EEXIST) return fail(std::string("cannot be made: ") + std::strerror(errno));
  // Opened without following a link, so that what is checked is what is used.
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ELOOP || errno == ENOTDIR) return fail("is not a folder (a link or a file): the host makes its own");
    return fail(std::string("cannot be opened: ") + std::strerror(errno));
  }
  struct stat info {};
  std::optional<std::string> why;
  if (::fstat(fd, &info) != 0) {
    why = std::string("cannot be read: ") + std::strerror(errno);
  } else if (made) {
    // The one the host just made: exactly 0700, whatever the umask took away.
    if ((info.st_mode & 07777) != 0700 && ::fchmod(fd, 0700) != 0)
      why = std::string("cannot be made private: ") + std::strerror(errno);
  } else if (info.st_uid != ::geteuid()) {
    why = "belongs to another user: the host keeps its sandbox only in a folder of its own";
  } else if ((info.st_mode & 077) != 0) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(info.st_mode & 07777));
    why = std::string("is open to other users (mode ") + mode +
          "): the host keeps its sandbox only in a private folder (remove it, or chmod 700 it)";
  }
  ::close(fd);
  if (why) return fail(*why);
  return folder;
}
