/*
 * Tests the 31 further filters along with color balance, oil paint and the grey filter. The
 * fixture points resources at the art folder, and some tests switch to an empty folder to show
 * that recipes still run without art. Checks cover null input, output size, pass-through
 * thumbnails, which channels or rows change, byte tables against reference hex, and PNG goldens
 * named after each filter's class.
 */
#include <gtest/gtest.h>

#include <memory>

#include "app/photos/imaging/ColorBalance.h"
#include "app/photos/imaging/FurtherFilters.h"
#include "app/photos/imaging/PixelOps.h"
#include "app/photos/tests/ExpectedTables.h"
#include "app/photos/tests/PhotoTestSupport.h"
#include "platform/testing/GoldenImage.h"

namespace photos {
namespace {

using testing::expectedHex;
using testing::hexOf;

// Each call builds fresh instances, so no filter object is shared between tests; the count of 31
// is asserted below.
std::vector<std::shared_ptr<ImageFilter>> furtherFilters() {
  return {std::make_shared<ImageFilterBW>(),        std::make_shared<ImageFilterCoffee>(),
          std::make_shared<ImageFilterCoffeeNew>(), std::make_shared<ImageFilterColor>(),
          std::make_shared<ImageFilterCrayon>(),    std::make_shared<ImageFilterCurve1>(),
          std::make_shared<ImageFilterCurve2>(),    std::make_shared<ImageFilterDream>(),
          std::make_shared<ImageFilterDusk>(),      std::make_shared<ImageFilterEnhance>(),
          std::make_shared<ImageFilterFall>(),      std::make_shared<ImageFilterFilmNew>(),
          std::make_shared<ImageFilterFishEye>(),   std::make_shared<ImageFilterGray>(),
          std::make_shared<ImageFilterInstant>(),   std::make_shared<ImageFilterLomoNew>(),
          std::make_shared<ImageFilterMemory>(),    std::make_shared<ImageFilterMoSha>(),
          std::make_shared<ImageFilterMovie>(),     std::make_shared<ImageFilterNew>(),
          std::make_shared<ImageFilterNuowei>(),    std::make_shared<ImageFilterOil>(),
          std::make_shared<ImageFilterOldTV>(),     std::make_shared<ImageFilterPink>(),
          std::make_shared<ImageFilterSnow>(),      std::make_shared<ImageFilterStar>(),
          std::make_shared<ImageFilterSumiao>(),    std::make_shared<ImageFilterSunShine>(),
          std::make_shared<ImageFilterTiltShift>(), std::make_shared<ImageFilterXuanCai>(),
          std::make_shared<ImageFilterYuanzhubi>()};
}

class FurtherFilters : public ::testing::Test {
 protected:
  void SetUp() override { testing::useResources(testing::artFolder()); }
};

TEST_F(FurtherFilters, EveryFilterRunsWithAndWithoutArt) {
  auto filters = furtherFilters();
  ASSERT_EQ(filters.size(), 31u);
  auto scene = testing::scenePicture(48, 36);
  for (bool withArt : {true, false}) {
    // The second pass switches to an empty folder; SetUp runs before every test, so later tests
    // see the art folder again.
    if (!withArt) testing::useResources((platform::testing::tempDir() / "empty").string());
    for (auto& f : filters) {
      EXPECT_EQ(f->createImage(nullptr), nullptr) << f->getFilterName();
      auto out = f->createImage(scene);
      ASSERT_TRUE(out) << f->getFilterName();
      // FishEye crops to a square of the shorter side, so 48 × 36 gives 36 × 36; every other
      // filter keeps 48 × 36.
      const bool square = dynamic_cast<ImageFilterFishEye*>(f.get()) != nullptr;
      EXPECT_EQ(out->pixelWidth(), square ? 36 : 48) << f->getFilterName();
      EXPECT_EQ(out->pixelHeight(), 36) << f->getFilterName();
      if (withArt) {
        // Example pictures come from art, so they are required only in the first pass.
        EXPECT_TRUE(f->getExampleImage()) << f->getFilterName();
      }
    }
  }
  // The name is compared byte for byte with this literal.
  EXPECT_EQ(ImageFilterStar().getFilterName(), "彩色");
}

TEST_F(FurtherFilters, FishEyeIsSquareAndFullOnlyFiltersKeepThumbnails) {
  auto out = ImageFilterFishEye().createImage(testing::scenePicture(400, 300));
  ASSERT_TRUE(out);
  EXPECT_EQ(out->pixelWidth(), 300);
  EXPECT_EQ(out->pixelHeight(), 300);

  auto scene = testing::scenePicture(20, 10);
  ImageFilterMoSha mosha;
  ImageFilterNew fresh;
  ImageFilterOil oil;
  ImageFilterYuanzhubi yuanzhubi;
  for (ImageFilter* f : std::initializer_list<ImageFilter*>{&mosha, &fresh, &oil, &yuanzhubi}) {
    // These four return the input itself as their thumbnail, while the full image is a new
    // picture.
    EXPECT_EQ(f->createThumbnail(scene), scene) << f->getFilterName();
    EXPECT_NE(f->createImage(scene), scene) << f->getFilterName();
  }
}

TEST_F(FurtherFilters, FishEyeOfAPictureOnePixelWideOrHigh) {
  // The shorter side is 1 in every case, so the square is 1 × 1.
  for (auto [w, h] : {std::pair{1, 5}, std::pair{5, 1}, std::pair{1, 1}}) {
    auto out = ImageFilterFishEye().createImage(testing::scenePicture(w, h));
    ASSERT_TRUE(out) << w << " × " << h;
    EXPECT_EQ(out->pixelWidth(), 1);
    EXPECT_EQ(out->pixelHeight(), 1);
  }
}

TEST_F(FurtherFilters, NewChangesGreenOnly) {
  auto ramp = testing::rampPicture();
  auto out = ImageFilterNew().createImage(ramp);
  ASSERT_TRUE(out);
  int greenChanged = 0;
  for (int i = 0; i < 256; ++i) {
    auto a = ramp->pixelAt(i, 0), b = out->pixelAt(i, 0);
    EXPECT_EQ(a.r, b.r);
    EXPECT_EQ(a.b, b.b);
    EXPECT_EQ(a.a, b.a);
    // Counts the greens that changed; over 200 of the 256 ramp values must move, so a
    // near-identity curve fails.
    greenChanged += a.g != b.g;
  }
  EXPECT_GT(greenChanged, 200);
}

TEST_F(FurtherFilters, TiltShiftKeepsTheMiddleBandSharp) {
  const int w = 60, h = 60;
  auto scene = testing::scenePicture(w, h);
  auto out = ImageFilterTiltShift().createImage(scene);
  ASSERT_TRUE(out);
  // The same picture through the tone tables and curves alone.
  platform::Data sharp = scene->pixels();
  // Two tone passes and then per-channel curves, in this order, rebuild the filter's colour steps;
  // rows in the band must match them byte for byte, and rows outside the band are not checked for
  // equality.
  applyTone(sharp.data(), w, h, 0, 30, 0, 0);
  applyTone(sharp.data(), w, h, 0, 0, 0, 40);
  const uint8_t xr[4] = {0, 140, 201, 255}, yr[4] = {0, 120, 219, 255};
  const uint8_t xg[4] = {0, 80, 191, 255}, yg[4] = {0, 70, 200, 255};
  const uint8_t xb[3] = {0, 119, 255}, yb[3] = {28, 121, 231};
  applyCurvesRGB(sharp.data(), w, h, 4, 4, xr, yr, 4, xg, yg, 3, xb, yb);
  const size_t row = w * 4;
  for (int y = 0; y < h; ++y) {
    // For h = 60 the band is rows 20 to 40 (|y − 30| ≤ 10), and there the weight must be exactly
    // 0.
    const bool band = std::abs(y - h / 2) <= h / 6;
    EXPECT_EQ(tiltShiftWeight(y, h) == 0, band) << y;
    // Compares one row of 60 × 4 bytes with the same row of the output.
    const bool same = std::equal(sharp.begin() + y * row, sharp.begin() + (y + 1) * row, out->pixels().begin() + y * row);
    if (band) {
      EXPECT_TRUE(same) << "row " << y;
    }
  }
  EXPECT_FLOAT_EQ(tiltShiftWeight(0, h), 1.0f);  // 30 − 10 rows from the middle: past the ramp
}

TEST(ColorBalance, TablesMatchTheIndependentComputation) {
  struct Case {
    int range, cr, mg, yb;
  };
  // Each case passes a range and three amounts; the three 256-byte tables are written back to back
  // in t and compared as one 768-byte string.
  for (auto c : {Case{2, 15, 0, -15}, Case{0, 10, 10, -30}, Case{1, 50, -50, 100}, Case{0, -100, 100, -40}}) {
    uint8_t t[768];
    colorBalanceTables(c.range, c.cr, c.mg, c.yb, t, t + 256, t + 512);
    EXPECT_EQ(hexOf(t, 768), expectedHex("color_balance_" + std::to_string(c.range) + "_" + std::to_string(c.cr) +
                                         "_" + std::to_string(c.mg) + "_" + std::to_string(c.yb)));
  }
  uint8_t t[768];
  colorBalanceTables(1, 0, 0, 0, t, t + 256, t + 512);
  for (int i = 0; i < 768; ++i) ASSERT_EQ(t[i], i % 256);  // all amounts 0: identity

  platform::Data px = testing::rampPicture()->pixels();
  const platform::Data before = px;
  // An amount of 101 or −101 leaves the pixels as they were, with the last argument either 0 or 1,
  // while the in-range 15, 0, −15 changes them.
  colorBalance(px.data(), 256, 1, 4, 2, 101, 0, 0, 0);
  EXPECT_EQ(px, before);
  colorBalance(px.data(), 256, 1, 4, 2, 0, 0, -101, 1);
  EXPECT_EQ(px, before);
  colorBalance(px.data(), 256, 1, 4, 2, 15, 0, -15, 0);
  EXPECT_NE(px, before);
}

TEST(ColorBalance, KeepingLightnessKeepsIt) {
  platform::Data px = {200, 40, 90, 255, 30, 180, 60, 255};
  const int l0 = rgbLightness(200, 40, 90), l1 = rgbLightness(30, 180, 60);
  // With the last argument 1, each pixel's lightness stays within 1 of its start despite large
  // shifts.
  colorBalance(px.data(), 2, 1, 4, 1, 60, -40, 20, 1);
  EXPECT_NEAR(rgbLightness(px[0], px[1], px[2]), l0, 1);
  EXPECT_NEAR(rgbLightness(px[4], px[5], px[6]), l1, 1);
  int h, s, l, r, g, b;
  // HSL is given in degrees and percent, so pure red is 0°, 100 %, 50 %.
  rgbToHsl(255, 0, 0, h, s, l);
  EXPECT_EQ((std::array<int, 3>{h, s, l}), (std::array<int, 3>{0, 100, 50}));
  hslToRgb(120, 100, 50, r, g, b);
  EXPECT_EQ((std::array<int, 3>{r, g, b}), (std::array<int, 3>{0, 255, 0}));
}

TEST(OilPaint, QuantisesAndMatchesTheIndependentComputation) {
  auto fixture = [] {
    platform::Data px(7 * 5 * 4);
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 7; ++x) {
        uint8_t* p = &px[(y * 7 + x) * 4];
        // Each channel follows its own pattern and alpha is 128, so mixed-up channels or an
        // untouched alpha would show.
        p[0] = static_cast<uint8_t>((x * 37 + y * 91) % 256);
        p[1] = static_cast<uint8_t>((x * 53 + y * 17) % 256);
        p[2] = static_cast<uint8_t>((x * 11 + y * 29) % 256);
        p[3] = 128;
      }
    return px;
  };
  platform::Data px = fixture();
  const platform::Data before = px;
  oilPaint(px.data(), 7, 5, 4, 0);
  // Radius 0 only clears the low 3 bits of each colour byte (91 becomes 88) and sets alpha to 255.
  for (size_t i = 0; i < px.size(); ++i) EXPECT_EQ(px[i], i % 4 == 3 ? 255 : (before[i] & ~7)) << i;
  for (int r : {1, 2}) {
    px = fixture();
    oilPaint(px.data(), 7, 5, 4, r);
    EXPECT_EQ(hexOf(px.data(), px.size()), expectedHex("oil_r" + std::to_string(r) + "_7x5")) << r;
  }
}

TEST(GrayFilter, MatchesTheIndependentComputationAndIgnoresOldMemory) {
  testing::useResources((platform::testing::tempDir() / "empty").string());
  auto out = ImageFilterGray().createImage(testing::rampPicture());
  ASSERT_TRUE(out);
  EXPECT_EQ(hexOf(out->pixels().data(), out->pixels().size()), expectedHex("filter_gray_ramp"));
  // A fully transparent picture comes out opaque black, whatever the memory held before.
  for (int round = 0; round < 3; ++round) {
    auto clear = platform::Image::imageWithPixels(16, 16, platform::Data(16 * 16 * 4, 0));
    auto grey = ImageFilterGray().createImage(clear);
    ASSERT_TRUE(grey);
    // Repeated three times so that leftover memory from earlier runs has more chances to show.
    for (int i = 0; i < 16 * 16; ++i) ASSERT_EQ(grey->pixelAt(i % 16, i / 16), (platform::GraphicsContext::Pixel{0, 0, 0, 255}));
  }
}

TEST_F(FurtherFilters, RecipesWithArtMatchTheirGoldens) {
  auto scene = testing::scenePicture(96, 72);
  for (auto& f : furtherFilters()) {
    auto out = f->createImage(scene);
    ASSERT_TRUE(out);
    // The class name out of the mangled type name ("N6photos13ImageFilterBWE" gives "BW").
    const auto& filter = *f;
    std::string name = typeid(filter).name();
    // Skips the 11 characters of "ImageFilter" itself; the result depends on the Itanium-style
    // mangled form that typeid gives here.
    name = name.substr(name.find("ImageFilter") + 11);
    if (!name.empty() && name.back() == 'E') name.pop_back();
    platform::testing::expectMatchesGolden(
        *out, platform::testing::sourceDir() / "app/photos/tests/goldens" / ("further_" + name + ".png"));
  }
}

}  // namespace
}  // namespace photos
