/*
 * Maps a total score to its rank, title and next threshold with a linear scan over a nine-row
 * table.
 */
#include "app/shell/settings/THRankInfo.h"

namespace {

struct RankInfoRow {
  int64_t minimum;
  const char* title;
};

// Rank n is row n-1; a row's minimum is the lowest total of its rank.
constexpr RankInfoRow kRankInfoRows[] = {
    {INT64_MIN, "一见钟情"}, {50, "爱河初涉"},   {210, "眉目传情"},   {450, "情意绵绵"},  {960, "如胶似漆"},
    {1920, "情深似海"},      {3200, "百年好合"}, {11520, "缘订三生"}, {24960, "海枯石烂"},
};
constexpr int32_t kRankInfoCount = static_cast<int32_t>(sizeof kRankInfoRows / sizeof kRankInfoRows[0]);

}  // namespace

std::shared_ptr<THRankInfo> THRankInfo::rankInfoForScore(int64_t totalScore) {
  int32_t rank = 1;
  while (rank < kRankInfoCount && totalScore >= kRankInfoRows[rank].minimum) ++rank;
  auto info = std::make_shared<THRankInfo>();
  info->mRankInt = rank;
  info->mRankTitleStr = kRankInfoRows[rank - 1].title;
  // At rank 9 no next row exists, so -1 marks the top.
  info->mNextRankMinValueInt = rank < kRankInfoCount ? static_cast<int32_t>(kRankInfoRows[rank].minimum) : -1;
  return info;
}
