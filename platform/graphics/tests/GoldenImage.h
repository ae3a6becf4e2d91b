#pragma once
// Compares a rendering with its stored PNG within a small tolerance: at most one pixel in 200 may
// differ by more than 24 in a channel, and the mean difference stays below 1.
// TWYN_UPDATE_GOLDEN=1 writes the rendering as the new stored PNG first.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/graphics/Image.h"

namespace platform::testing {

inline void expectMatchesGolden(const Image& picture, const std::filesystem::path& goldenPath) {
  if (const char* update = std::getenv("TWYN_UPDATE_GOLDEN"); update && *update == '1') {
    auto png = picture.pngData();
    ASSERT_TRUE(png);
    std::ofstream(goldenPath, std::ios::binary).write(reinterpret_cast<const char*>(png->data()), png->size());
  }
  auto golden = Image::imageWithContentsOfFile(goldenPath);
  ASSERT_TRUE(golden) << "no stored rendering at " << goldenPath;
  ASSERT_EQ(golden->pixelWidth(), picture.pixelWidth());
  ASSERT_EQ(golden->pixelHeight(), picture.pixelHeight());

  const Data& a = picture.pixels();
  const Data& b = golden->pixels();
  ASSERT_EQ(a.size(), b.size());
  size_t differing = 0;
  double total = 0;
  for (size_t i = 0; i + 3 < a.size(); i += 4) {
    int worst = 0;
    for (int k = 0; k < 4; ++k) {
      int d = std::abs(static_cast<int>(a[i + k]) - static_cast<int>(b[i + k]));
      worst = std::max(worst, d);
      total += d;
    }
    if (worst > 24) ++differing;
  }
  size_t pixels = a.size() / 4;
  EXPECT_LE(differing, pixels / 200) << differing << " of " << pixels << " pixels differ";
  EXPECT_LT(total / static_cast<double>(a.size()), 1.0);
}

}  // namespace platform::testing
