#pragma once
// THAppDownloadItem: one offline app whose package is being fetched, from the request of its URL
// until its download ends.

#include <optional>
#include <string>

struct THAppDownloadItem {
  bool isInUploading = false;  // its URL request was sent
  std::string appID;
  std::optional<std::string> tsStr;  // the installed version when asked ("sc_version")
  std::optional<std::string> configFileName;
  std::optional<std::string> zipPath;  // the package URL named by the server
  std::optional<std::string> bakZipPath;
  float progress = 0;
};
