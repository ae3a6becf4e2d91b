#pragma once
// THVersion: the answer of the version check: whether a newer version exists and must be taken,
// its number, where to get it and what it brings.

#include <optional>
#include <string>

struct THVersion {
  bool mIfNeedForceUpdate = false;
  bool mIfHaveNewVersion = false;
  std::optional<std::string> mLastestVersionStr;
  std::optional<std::string> mDownLoadUrlStr;
  std::optional<std::string> mNewVersionInfoStr;
};
