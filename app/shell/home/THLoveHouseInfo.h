/*
 * A value object for the couple's house as the house-info service answers it; the text and list
 * fields are optional, so an absent one stays empty, and the numbers start at zero.
 */
#pragma once
// THLoveHouseInfo: the couple's house as the house-info service answers it.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"

class THLoveHouseInfo : public platform::ValueObject {
 public:
  std::string className() const override { return "THLoveHouseInfo"; }

  std::optional<std::string> mAlbumIdStr;
  int64_t mLoveScoreInt = 0;
  std::optional<std::string> mKeyStr;
  int32_t mMoneyInt = 0;
  std::optional<std::string> mNameStr;
  std::optional<std::string> mHeadPicUrlStr;
  std::optional<std::vector<std::string>> mVisitorsArray;
};
