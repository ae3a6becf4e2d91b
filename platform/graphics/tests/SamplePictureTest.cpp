// The sample picture (shapes, blend modes, a photo, a stretched bubble, English and Chinese text)
// compared with its stored rendering. TWYN_UPDATE_GOLDEN=1 writes a new stored rendering.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "platform/graphics/Image.h"
#include "platform/graphics/tools/SamplePicture.h"
#include "platform/testing/TestSupport.h"

namespace platform {
namespace {

TEST(SamplePictureTest, MatchesTheStoredRenderingWithinASmallTolerance) {
  auto data = testing::sourceDir() / "platform/graphics/tests/data";
  auto photo = Image::imageWithContentsOfFile(data / "photo.jpg");
  ASSERT_TRUE(photo);
  auto picture = SamplePicture::render(1, photo.get());
  ASSERT_TRUE(picture);
  ASSERT_EQ(picture->pixelWidth(), 360);
  ASSERT_EQ(picture->pixelHeight(), 240);

  auto goldenPath = data / "sample_picture.png";
  if (const char* update = std::getenv("TWYN_UPDATE_GOLDEN"); update && *update == '1') {
    auto png = picture->pngData();
    ASSERT_TRUE(png);
    std::ofstream(goldenPath, std::ios::binary).write(reinterpret_cast<const char*>(png->data()), png->size());
  }
  auto golden = Image::imageWithContentsOfFile(goldenPath);
  ASSERT_TRUE(golden) << "no stored rendering at " << goldenPath;
  ASSERT_EQ(golden->pixelWidth(), picture->pixelWidth());
  ASSERT_EQ(golden->pixelHeight(), picture->pixelHeight());

  const Data& a = picture->pixels();
  const Data& b = golden->pixels();
  size_t differing = 0;
  double total = 0;
  for (size_t i = 0; i < a.size(); i += 4) {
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
  EXPECT_LT(total / a.size(), 1.0);
}

}  // namespace
}  // namespace platform
