/*
 * Tests the filter group held by the ImageFilterManager singleton and the filter classes behind
 * it: counts, indexes and names after switchFilter, null and oversize inputs, the hdrMix byte
 * table, pixel output against reference hex or against the same pixel steps applied directly,
 * thumbnail art, and PNG goldens. The fixture points resources at the art folder and resets the
 * manager before and after each test, because the singleton's state would otherwise carry from one
 * test into the next.
 */
#include <gtest/gtest.h>

#include <typeinfo>

#include "app/photos/imaging/FilterRecipe.h"
#include "app/photos/imaging/ImageFilter.h"
#include "app/photos/imaging/PixelOps.h"
#include "app/photos/tests/ExpectedTables.h"
#include "app/photos/tests/PhotoTestSupport.h"
#include "platform/testing/GoldenImage.h"

namespace photos {
namespace {

using testing::expectedHex;
using testing::hexOf;

class FilterGroup : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::useResources(testing::artFolder());
    ImageFilterManager::instance().resetForTesting();
  }
  void TearDown() override { ImageFilterManager::instance().resetForTesting(); }
  ImageFilterManager& manager = ImageFilterManager::instance();
};

TEST_F(FilterGroup, ManagerCountsIndexesAndNames) {
  // A reset manager holds no group until switchFilter is called, so the count is 0 and index 0
  // gives null.
  EXPECT_EQ(manager.getFilterCount(), 0);
  EXPECT_EQ(manager.getFilter(0), nullptr);
  manager.switchFilter(0);
  ASSERT_EQ(manager.getFilterCount(), 12);
  EXPECT_NE(dynamic_cast<ImageFilterOrigin*>(manager.getFilter(0).get()), nullptr);
  EXPECT_EQ(manager.getFilter(-1), nullptr);
  EXPECT_EQ(manager.getFilter(12), nullptr);
  // Out of range the name is empty and createImage gives null, but getFilterExample falls back to
  // the origin button picture.
  EXPECT_FALSE(manager.getFilterName(12));
  EXPECT_EQ(manager.createImage(testing::rampPicture(), 12), nullptr);
  auto fallback = manager.getFilterExample(12);
  ASSERT_TRUE(fallback);
  EXPECT_EQ(fallback, platform::Image::imageNamed("filter_buttons_origin.png"));

  const char* keys[] = {"Show Original", "Traditional Lomo", "retro", "Cross Process", "HDR", "Diana",
                        "newSunShine", "xuanliqipao", "film", "postcard", "old", "glass"};
  for (int i = 0; i < 12; ++i) {
    EXPECT_EQ(manager.getFilterName(i), keys[i]) << i;
    EXPECT_EQ(manager.getFilterIndexByName(keys[i]), i);
    EXPECT_TRUE(manager.getFilterExample(i)) << "button of " << keys[i];
  }
  EXPECT_EQ(manager.getFilterIndexByName("hdr"), -1);  // case matters

  manager.switchFilter(3);  // no such tab: the group stays, the tab is recorded
  EXPECT_EQ(manager.getFilterCount(), 12);
  EXPECT_EQ(manager.selectedTab(), 3);
  // Tab 1 has no list, while tab 0 holds all 12 filters.
  EXPECT_EQ(manager.getFiltersBelongs(1), nullptr);
  ASSERT_NE(manager.getFiltersBelongs(0), nullptr);
  EXPECT_EQ(manager.getFiltersBelongs(0)->size(), 12u);
}

TEST_F(FilterGroup, OriginReturnsItsInputAndNilGivesNil) {
  manager.switchFilter(0);
  auto picture = testing::rampPicture();
  // The origin filter hands back the very input pointer, not a new picture.
  EXPECT_EQ(manager.createImage(picture, 0), picture);
  EXPECT_EQ(manager.getFilter(0)->createThumbnail(picture), picture);
  for (int i = 0; i < 12; ++i) {
    EXPECT_EQ(manager.getFilter(i)->createImage(nullptr), nullptr) << i;
    EXPECT_EQ(manager.getFilter(i)->createThumbnail(nullptr), nullptr) << i;
  }
  // A picture wider than any bitmap the imaging code makes is refused, not allocated.
  auto huge = platform::Image::imageWithPixels(kMaxBitmapSide + 1, 1, platform::Data((kMaxBitmapSide + 1) * 4, 255));
  ASSERT_TRUE(huge);
  EXPECT_EQ(ImageFilterDiana().createImage(huge), nullptr);
  // A bare ImageFilter passes its input through, names itself "unknown" and has no example
  // picture.
  ImageFilter base;
  EXPECT_EQ(base.createImage(picture), picture);
  EXPECT_EQ(base.getFilterName(), "unknown");
  EXPECT_EQ(base.getExampleImage(), nullptr);
}

TEST(HdrMix, KnownValuesAndWholeTable) {
  EXPECT_EQ(hdrMix(100, 200), 128);  // t = 156, u = 101
  EXPECT_EQ(hdrMix(200, 100), 222);  // t = 189, u = 255
  std::vector<uint8_t> all(65536);
  // All 65536 pairs are laid out as row a, column m and hashed together; row 100 is also compared
  // in full, so a mismatch shows which bytes differ.
  for (int a = 0; a < 256; ++a)
    for (int m = 0; m < 256; ++m) all[a * 256 + m] = hdrMix(a, m);
  EXPECT_EQ(testing::sha256Hex(all.data(), all.size()), expectedHex("hdr_mix_sha256"));
  EXPECT_EQ(hexOf(all.data() + 256 * 100, 256), expectedHex("hdr_mix_row100"));
}

TEST_F(FilterGroup, IntegerRecipesMatchTheIndependentComputation) {
  auto ramp = testing::rampPicture();
  auto diana = ImageFilterDiana().createImage(ramp);
  ASSERT_TRUE(diana);
  EXPECT_EQ(hexOf(diana->pixels().data(), diana->pixels().size()), expectedHex("filter_diana_ramp"));
  auto cross = ImageFilterCurve3().createImage(ramp);
  ASSERT_TRUE(cross);
  EXPECT_EQ(hexOf(cross->pixels().data(), cross->pixels().size()), expectedHex("filter_curve3_ramp"));

  // HDR of flat pictures (the blurred grey equals the grey).
  const uint8_t flats[4][3] = {{0, 0, 0}, {255, 255, 255}, {100, 150, 200}, {250, 20, 128}};
  std::string got;
  for (const auto& f : flats) {
    // Each 8 × 6 flat picture is sampled at pixel 17 (x 1, y 2), and the four 4-byte samples are
    // joined into one string.
    platform::Data px(8 * 6 * 4);
    for (size_t i = 0; i < px.size(); i += 4) {
      px[i] = f[0];
      px[i + 1] = f[1];
      px[i + 2] = f[2];
      px[i + 3] = 255;
    }
    auto out = ImageFilterHDR().createImage(platform::Image::imageWithPixels(8, 6, px));
    ASSERT_TRUE(out);
    got += hexOf(out->pixels().data() + 4 * 17, 4);
  }
  EXPECT_EQ(got, expectedHex("filter_hdr_flats"));
}

TEST_F(FilterGroup, WithoutArtTheRecipesStillRunTheirPixelSteps) {
  // Resources point at an empty folder, so every art lookup fails, yet each recipe must still
  // produce a picture.
  testing::useResources((platform::testing::tempDir() / "empty").string());
  auto scene = testing::scenePicture(40, 30);
  // Lomo without its mask: curves then tone table (0, 0, 0, -20) only.
  auto lomo = ImageFilterLomo().createImage(scene);
  ASSERT_TRUE(lomo);
  platform::Data expected = scene->pixels();
  // The same six control points serve as the curve for red, green and blue.
  const uint8_t x[6] = {0, 50, 101, 145, 198, 255}, y[6] = {0, 30, 101, 166, 221, 255};
  applyCurvesRGB(expected.data(), 40, 30, 4, 6, x, y, 6, x, y, 6, x, y);
  applyTone(expected.data(), 40, 30, 0, 0, 0, -20);
  EXPECT_EQ(lomo->pixels(), expected);
  // Every filter of the group returns a picture of the same size.
  ImageFilterManager::instance().switchFilter(0);
  // Index 0 is skipped because the origin filter returns its input itself.
  for (int i = 1; i < 12; ++i) {
    auto out = ImageFilterManager::instance().createImage(scene, i);
    ASSERT_TRUE(out) << i;
    EXPECT_EQ(out->pixelWidth(), 40);
    EXPECT_EQ(out->pixelHeight(), 30);
  }
}

TEST_F(FilterGroup, TonePassOfNewSunShineIsNotAnIdentity) {
  // A tone of all zeros still lowers red 129 and green 255 by one, so this pass changes pixels.
  platform::Data px = {129, 255, 128, 255};
  applyTone(px.data(), 1, 1, 0, 0, 0, 0);
  EXPECT_EQ(px, (platform::Data{128, 254, 128, 255}));
}

TEST_F(FilterGroup, ThumbnailsTakeTheThumbArt) {
  auto scene = testing::scenePicture(40, 30);
  ImageFilterLomo lomo;
  ImageFilterRetro retro;
  ImageFilterBibble bibble;
  ImageFilterOldpic oldpic;
  ImageFilterGlass glass;
  // These five use different art for their thumbnails, so full and thumbnail must differ by more
  // than 10 in some byte.
  for (ImageFilter* f : std::initializer_list<ImageFilter*>{&lomo, &retro, &bibble, &oldpic, &glass}) {
    auto full = f->createImage(scene), thumb = f->createThumbnail(scene);
    ASSERT_TRUE(full && thumb);
    EXPECT_GT(testing::maxDifference(full->pixels(), thumb->pixels()), 10) << f->getFilterName();
  }
  ImageFilterDiana diana;
  ImageFilterPostCard postcard;
  ImageFilterNewSunShine sunshine;
  // These three give byte-identical full and thumbnail results.
  for (ImageFilter* f : std::initializer_list<ImageFilter*>{&diana, &postcard, &sunshine}) {
    auto full = f->createImage(scene), thumb = f->createThumbnail(scene);
    ASSERT_TRUE(full && thumb);
    EXPECT_EQ(full->pixels(), thumb->pixels()) << f->getFilterName();
  }
}

TEST_F(FilterGroup, RecipesWithArtMatchTheirGoldens) {
  auto scene = testing::scenePicture(96, 72);
  manager.switchFilter(0);
  for (int i = 1; i < 12; ++i) {
    auto out = manager.createImage(scene, i);
    ASSERT_TRUE(out) << i;
    std::string name = *manager.getFilterName(i);
    // Spaces in the key become underscores in the golden's file name, so "Traditional Lomo" gives
    // group_Traditional_Lomo.png.
    for (auto& c : name)
      if (c == ' ') c = '_';
    platform::testing::expectMatchesGolden(
        *out, platform::testing::sourceDir() / "app/photos/tests/goldens" / ("group_" + name + ".png"));
  }
  // The input scene is checked as well, so a change in the generated scene shows up apart from
  // changes in the filters.
  platform::testing::expectMatchesGolden(*scene, platform::testing::sourceDir() / "app/photos/tests/goldens/scene.png");
}

}  // namespace
}  // namespace photos
