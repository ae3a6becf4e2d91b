#include <gtest/gtest.h>

#include <array>

#include "app/photos/imaging/CvOps.h"
#include "app/photos/imaging/ImageBeautifyManager.h"
#include "app/photos/tests/ExpectedTables.h"
#include "app/photos/tests/PhotoTestSupport.h"

namespace photos {
namespace {

using testing::expectedHex;
using testing::hexOf;

TEST(Beauty, TablesAndApertures) {
  uint8_t t[256], m[256];
  ImageBeautifyManager::whiteningTable(t);
  ImageBeautifyManager::maskTable(m);
  EXPECT_EQ((std::array<int, 3>{t[0], t[128], t[255]}), (std::array<int, 3>{0, 192, 255}));
  EXPECT_EQ(m[128], 120);
  EXPECT_EQ(hexOf(t, 256), expectedHex("beauty_white"));
  EXPECT_EQ(hexOf(m, 256), expectedHex("beauty_mask"));
  EXPECT_GT(m[100], 230);  // much darker than its surroundings: lightened almost fully
  EXPECT_LT(m[160], 20);   // brighter than its surroundings: barely

  struct Case {
    float smooth;
    int aperture;
  };
  for (auto c : {Case{0, 1}, Case{1, 1}, Case{50, 21}, Case{100, 41}})
    EXPECT_EQ(ImageBeautifyManager::aperture(c.smooth / 100.0f * 41.0f), c.aperture) << c.smooth;
  EXPECT_FLOAT_EQ(ImageBeautifyManager::getWhitenAlpha(2), 0.7f);
  EXPECT_FLOAT_EQ(ImageBeautifyManager::getWhitenAlpha(9), 0);
  EXPECT_EQ(ImageBeautifyManager::getSmoothRadius(3), 31);
  EXPECT_EQ(ImageBeautifyManager::getSmoothRadius(0), 0);
}

TEST(Beauty, PixelsMatchTheIndependentComputation) {
  auto& engine = ImageBeautifyManager::sharedManager();
  auto input = testing::rampPicture();
  EXPECT_EQ(engine.beautifyImage(input, 0, 0), input);  // the very input
  EXPECT_EQ(engine.beautifyImage(nullptr, 50, 50), nullptr);
  struct Case {
    int white, smooth;
  };
  for (auto c : {Case{90, 0}, Case{50, 0}, Case{0, 1}, Case{50, 1}, Case{100, 2}}) {
    auto out = engine.beautifyImage(input, static_cast<float>(c.white), static_cast<float>(c.smooth));
    ASSERT_TRUE(out);
    EXPECT_EQ(hexOf(out->pixels().data(), out->pixels().size()),
              expectedHex("beauty_ramp_" + std::to_string(c.white) + "_" + std::to_string(c.smooth)))
        << c.white << "/" << c.smooth;
  }
}

TEST(Beauty, DarkSpotIsLightenedAndSharpEdgesDoNotOverrun) {
  // A black spot in white: the index g + 128 − b leaves 0..255 at the spot and is clamped.
  platform::Data px(9 * 9 * 4, 255);
  uint8_t* centre = &px[(4 * 9 + 4) * 4];
  centre[0] = centre[1] = centre[2] = 0;
  auto out = ImageBeautifyManager::sharedManager().beautifyImage(platform::Image::imageWithPixels(9, 9, px), 0, 20);
  ASSERT_TRUE(out);
  EXPECT_EQ(out->pixelAt(4, 4).r, 0);  // the curve keeps 0 at 0
  EXPECT_EQ(out->pixelAt(0, 0).r, 255);
}

TEST(CvOps, BoxBlurReplicatesTheBorder) {
  // 90 in the corner of a 5 × 5 black picture: with replicated borders the 5 × 5 window of the
  // corner sees it 9 times (90 × 9 / 25 = 32.4); a reflected border would see it 4 times.
  std::array<uint8_t, 25> src{};
  src[0] = 90;
  std::array<uint8_t, 25> dst{};
  cvops::boxBlur(src.data(), dst.data(), 5, 5, 5);
  EXPECT_EQ(dst[0], 32);
  EXPECT_EQ(dst[2], 11);   // 90 × 3 / 25 = 10.8
  EXPECT_EQ(dst[24], 0);  // the far corner's window stops two pixels short of it
}

}  // namespace
}  // namespace photos
