#pragma once
// The picture a script run kept of a host's render: <host>-<step>-<name>.png in the run's folder.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/graphics/Image.h"
#include "platform/testing/GoldenImage.h"

inline std::filesystem::path keptPicture(const std::filesystem::path& folder, const std::string& host,
                                         const std::string& name) {
  const std::regex pattern(host + "-[0-9]+-" + name + "\\.png");
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
    if (std::regex_match(entry.path().filename().string(), pattern)) return entry.path();
  return folder / (host + "-?-" + name + ".png");
}

// Each picture the run kept of a host's render, {host, name}, matches its reviewed golden
// <goldens>/<name>.png (TWYN_UPDATE_GOLDENS=1 rewrites them); a picture the run did not keep fails.
inline void expectKeptPicturesMatchGoldens(const std::filesystem::path& pictures, const std::filesystem::path& goldens,
                                           const std::vector<std::pair<std::string, std::string>>& kept) {
  for (const auto& [host, name] : kept) {
    SCOPED_TRACE(host + " " + name);
    const auto path = keptPicture(pictures, host, name);
    auto picture = platform::Image::imageWithContentsOfFile(path);
    EXPECT_TRUE(picture) << "the run kept no picture " << path;
    if (picture) platform::testing::expectMatchesGolden(*picture, goldens / (name + ".png"));
  }
}

// Each marker found in the run's printout after the one before it; the failure names the first missing.
inline ::testing::AssertionResult markersInOrder(const std::string& text, const std::vector<std::string>& markers) {
  size_t at = 0;
  for (const auto& marker : markers) {
    const auto found = text.find(marker, at);
    if (found == std::string::npos)
      return ::testing::AssertionFailure() << "\"" << marker << "\" after position " << at << " in:\n" << text;
    at = found + marker.size();
  }
  return ::testing::AssertionSuccess();
}

// A script of sim/scripts/, played where it lies: the runner resolves the files it names relatively
// (" file=chat-voice.wav", " file=../../devserver/...") against the script's own folder, so it plays
// from the tests' working folder (the build) as from any other.
inline std::filesystem::path scriptFromRepositoryRoot(const std::filesystem::path& repository,
                                                      const std::filesystem::path& /*temporary*/,
                                                      const std::string& name) {
  return repository / "sim" / "scripts" / name;
}
