// The sample picture (shapes, blend modes, a photo, a stretched bubble, English and Chinese text)
// compared with its stored rendering. TWYN_UPDATE_GOLDENS=1 writes a new stored rendering.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "platform/graphics/Image.h"
#include "platform/testing/GoldenImage.h"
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

  platform::testing::expectMatchesGolden(*picture, data / "sample_picture.png");
}

}  // namespace
}  // namespace platform
