#include "sim/TemporaryFolder.h"

#include <cstdlib>

std::optional<std::filesystem::path> temporaryFolder(std::string* error) {
  const char* setting = std::getenv("TMPDIR");
  const bool named = setting && *setting;
  const std::filesystem::path folder = named ? std::filesystem::path(setting) : std::filesystem::path("/tmp");
  std::error_code ec;
  if (std::filesystem::is_directory(folder, ec)) return folder;
  if (error) {
    *error = named ? "the temporary folder \"" + std::string(setting) +
                         "\" named by TMPDIR does not exist or is not a folder"
                   : "no temporary folder: /tmp does not exist or is not a folder (TMPDIR is " +
                         std::string(setting ? "empty" : "not set") + ")";
  }
  return std::nullopt;
}
