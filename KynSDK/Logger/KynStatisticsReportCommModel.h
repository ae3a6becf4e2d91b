#pragma once
// KynStatisticsReportCommModel: the fields common to every statistics post.

#include <cstdint>
#include <optional>
#include <string>

struct KynStatisticsReportCommModel {
  int32_t appid = 0;
  std::optional<std::string> releaseversion;
  std::optional<std::string> xua;
  // Percent-encoded device text.
  std::optional<std::string> device;
  std::optional<std::string> deviceinfo;
  std::optional<std::string> build;
};
