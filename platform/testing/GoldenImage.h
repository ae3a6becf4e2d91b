#pragma once
// The one way tests compare a rendering (a screen, a picture) with its stored, reviewed PNG.
//
// A rendering matches when at most one pixel in 200 differs by more than 24 in a channel and the
// mean difference stays below 1, so that small anti-aliasing changes between library versions
// pass while a moved or recoloured element fails.
//
// Refreshing a golden on purpose: run the test with TWYN_UPDATE_GOLDENS=1 in the environment, e.g.
//   TWYN_UPDATE_GOLDENS=1 build-test/platform/ui/tests/platform_ui_tests --gtest_filter='*SampleScreen*'
// The rendering is then written as the stored PNG (folders made as needed) before the comparison,
// and the test says so in its output; review the new PNG and commit it. Without the variable a
// missing golden fails the test.
//
// Header-only, so that it adds no library to test executables that do not draw.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/graphics/Image.h"

namespace platform::testing {

inline constexpr const char* kUpdateGoldensVariable = "TWYN_UPDATE_GOLDENS";

// True when the environment asks to rewrite goldens.
inline bool updatingGoldens() {
  const char* update = std::getenv(kUpdateGoldensVariable);
  return update && std::strcmp(update, "1") == 0;
}

inline void expectMatchesGolden(const Image& picture, const std::filesystem::path& goldenPath) {
  if (updatingGoldens()) {
    auto png = picture.pngData();
    ASSERT_TRUE(png) << "the rendering does not encode as PNG";
    std::error_code ec;
    std::filesystem::create_directories(goldenPath.parent_path(), ec);
    std::ofstream out(goldenPath, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(png->data()), static_cast<std::streamsize>(png->size()));
    ASSERT_TRUE(out.good()) << "could not write the golden " << goldenPath;
    std::printf("[ golden   ] wrote %s\n", goldenPath.string().c_str());
  }
  auto golden = Image::imageWithContentsOfFile(goldenPath);
  ASSERT_TRUE(golden) << "no stored rendering at " << goldenPath << " (run with " << kUpdateGoldensVariable
                      << "=1 to write it)";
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
  double mean = total / static_cast<double>(a.size());
  EXPECT_TRUE(differing <= pixels / 200 && mean < 1.0)
      << "the rendering differs from " << goldenPath << ": " << differing << " of " << pixels
      << " pixels differ (at most " << pixels / 200 << " may), mean difference " << mean << " (below 1 expected)";
}

}  // namespace platform::testing
