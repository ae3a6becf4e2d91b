#pragma once
// THRankInfo: the couple's rank from their total score (1 to 9), its title and the lowest total
// of the next rank (-1 at the top).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class THRankInfo {
 public:
  int32_t mNextRankMinValueInt = 0;
  int32_t mRankInt = 1;
  std::optional<std::string> mRankLogoNameStr;
  std::optional<std::string> mRankTitleStr;

  // The rank table: totals of 49 or less (negative ones too) are rank 1; 24960 and more rank 9.
  static std::shared_ptr<THRankInfo> rankInfoForScore(int64_t totalScore);
};
