#pragma once
// The picture a script run kept of a host's render: <host>-<step>-<name>.png in the run's folder.

#include <filesystem>
#include <regex>
#include <string>

inline std::filesystem::path keptPicture(const std::filesystem::path& folder, const std::string& host,
                                         const std::string& name) {
  const std::regex pattern(host + "-[0-9]+-" + name + "\\.png");
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
    if (std::regex_match(entry.path().filename().string(), pattern)) return entry.path();
  return folder / (host + "-?-" + name + ".png");
}
