/*
 * Finds the temporary folder (TMPDIR when it is set and not empty, otherwise /tmp) and makes
 * uniquely named scratch folders in it with mkdtemp. Both functions report failure as nullopt plus
 * an optional message naming the folder and whether TMPDIR chose it. The filesystem checks use
 * error codes, so nothing throws.
 */
#include "sim/TemporaryFolder.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "sim/paths/PrintablePath.h"

namespace {
// TMPDIR, when it is set and not empty.
const char* temporaryFolderSetting() {
  const char* setting = std::getenv("TMPDIR");
  return setting && *setting ? setting : nullptr;
}
}  // namespace

std::optional<std::filesystem::path> temporaryFolder(std::string* error) {
  const char* setting = temporaryFolderSetting();
  const std::filesystem::path folder = setting ? std::filesystem::path(setting) : std::filesystem::path("/tmp");
  std::error_code ec;
  if (std::filesystem::is_directory(folder, ec)) return folder;
  // A null setting covers both an unset and an empty TMPDIR, so getenv is asked again to tell the
  // two apart in the message.
  if (error) {
    *error = setting ? "the temporary folder " + printablePath(folder) +
                           " named by TMPDIR does not exist or is not a folder"
                     : "no temporary folder: /tmp does not exist or is not a folder (TMPDIR is " +
                           std::string(std::getenv("TMPDIR") ? "empty" : "not set") + ")";
  }
  return std::nullopt;
}

std::optional<std::filesystem::path> makeScratchFolder(const std::string& prefix, const std::string& what,
                                                       std::string* error) {
  const auto temporary = temporaryFolder(error);
  if (!temporary) return std::nullopt;
  std::string pattern = (*temporary / (prefix + "XXXXXX")).string();
  if (::mkdtemp(pattern.data())) return std::filesystem::path(pattern);  // mkdtemp makes it 0700
  // errno is copied at once, so building the message below cannot change it before strerror reads
  // it.
  const int cause = errno;
  if (error) {
    *error = what + " cannot be made in " + printablePath(*temporary) +
             (temporaryFolderSetting() ? " (named by TMPDIR): " : ": ") + std::strerror(cause);
  }
  return std::nullopt;
}
