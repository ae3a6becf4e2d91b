/*
 * Tests the imaging helpers: orientation correction and scaling into a box, nine-patch style
 * tiling, the pixel bound that filters check first, the render-to-image hand-over, saving and
 * loading by extension, resizing and thumbnails, BitmapData, and ImageProcess scaling and
 * cropping. distinctPicture gives each pixel of a small picture its own colour, so a moved or
 * repeated pixel can be spotted. maxDifference measures how far two pixel buffers are apart.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "app/photos/imaging/ImageFilter.h"
#include "app/photos/imaging/Imaging.h"
#include "platform/foundation/FileManager.h"
#include "platform/graphics/tests/HeapPeak.h"
#include "platform/testing/TestSupport.h"

namespace photos {
namespace {

using platform::Rect;
using platform::Size;

// A w × h picture whose every pixel is a different opaque colour.
ImagePtr distinctPicture(int w, int h, platform::ImageOrientation orientation = platform::ImageOrientation::Up) {
  // Red steps 60 per column and green 90 per row, wrapping at 256, while blue mixes both.
  platform::Data px(static_cast<size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = &px[(static_cast<size_t>(y) * w + x) * 4];
      p[0] = static_cast<uint8_t>(40 + 60 * x);
      p[1] = static_cast<uint8_t>(30 + 90 * y);
      p[2] = static_cast<uint8_t>((x * 7 + y * 13) * 9 % 256);
      p[3] = 255;
    }
  return platform::Image::imageWithPixels(w, h, std::move(px), 1, orientation);
}

int maxDifference(const platform::Data& a, const platform::Data& b) {
  // Buffers of different sizes count as 999, above any per-byte difference of 255, so a size
  // change always fails the tolerance checks.
  if (a.size() != b.size()) return 999;
  int worst = 0;
  for (size_t i = 0; i < a.size(); ++i) worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
  return worst;
}

TEST(CorrectImage, EveryOrientationComesOutUprightAndWhole) {
  // Covers all eight orientation values 0 to 7; a 3 × 2 picture fits the 100 × 100 box, so only
  // the turn applies.
  for (int o = 0; o <= 7; ++o) {
    auto picture = distinctPicture(3, 2, static_cast<platform::ImageOrientation>(o));
    auto upright = picture->uprightImage();
    auto corrected = ImageProcess::correctImage(picture, Size{100, 100});
    ASSERT_TRUE(corrected) << "orientation " << o;
    EXPECT_EQ(corrected->imageOrientation(), platform::ImageOrientation::Up);
    ASSERT_EQ(corrected->pixelWidth(), upright->pixelWidth()) << "orientation " << o;
    ASSERT_EQ(corrected->pixelHeight(), upright->pixelHeight()) << "orientation " << o;
    EXPECT_LE(maxDifference(corrected->pixels(), upright->pixels()), 2) << "orientation " << o;
  }
}

TEST(CorrectImage, TheBoxAppliesToTheStoredSize) {
  // 500 × 300 stored, shown turned: the stored size fits 100 × 50 as 83 × 50, drawn upright 50 × 83.
  auto turned = ImageProcess::correctImage(distinctPicture(500, 300, platform::ImageOrientation::LeftMirrored),
                                           Size{100, 50});
  ASSERT_TRUE(turned);
  EXPECT_EQ(turned->pixelWidth(), 50);
  EXPECT_EQ(turned->pixelHeight(), 83);
  // Orientation 8 lies past the eight values looped over above, and correctImage throws
  // logic_error on it.
  auto odd = distinctPicture(4, 2, static_cast<platform::ImageOrientation>(8));
  ASSERT_TRUE(odd);
  EXPECT_THROW(ImageProcess::correctImage(odd, Size{10, 10}), std::logic_error);
}

TEST(CorrectImage, ScalesDownIntoTheBoxButNeverUp) {
  auto wide = distinctPicture(40, 20);
  // 40 × 20 into a 10 × 10 box: the scale 0.25 gives 10 × 5.
  auto small = ImageProcess::correctImage(wide, Size{10, 10});
  ASSERT_TRUE(small);
  EXPECT_EQ(small->pixelWidth(), 10);
  EXPECT_EQ(small->pixelHeight(), 5);
  // With orientation Right, the stored 40 × 20 scales to 10 × 5 and is drawn upright as 5 × 10.
  auto turned = ImageProcess::correctImage(distinctPicture(40, 20, platform::ImageOrientation::Right), Size{10, 10});
  ASSERT_TRUE(turned);
  EXPECT_EQ(turned->pixelWidth(), 5);
  EXPECT_EQ(turned->pixelHeight(), 10);
  EXPECT_FALSE(ImageProcess::correctImage(nullptr, Size{10, 10}));
}

TEST(Tiling, SizesAndRefusals) {
  auto picture = distinctPicture(5, 5);  // caps of 2 around a 1 × 1 centre
  Rect centre;
  // The inner size 4 × 3 is the stretched centre; the result adds the caps, and centre receives
  // where that cell lies.
  auto inner = Image::GetTileImageWithInnerSize(picture, Rect(2, 2, 1, 1), Size{4, 3}, &centre);
  ASSERT_TRUE(inner);
  EXPECT_EQ(inner->pixelWidth(), 2 + 4 + 2);
  EXPECT_EQ(inner->pixelHeight(), 2 + 3 + 2);
  EXPECT_EQ((std::array<double, 4>{centre.origin.x, centre.origin.y, centre.size.width, centre.size.height}),
            (std::array<double, 4>{2, 2, 4, 3}));
  // The corners keep their pixels; the centre repeats the centre pixel.
  EXPECT_EQ(inner->pixelAt(0, 0), picture->pixelAt(0, 0));
  // (7, 6) is the last pixel and matches the last source pixel; (5, 4) lies inside the centre
  // cell.
  EXPECT_EQ(inner->pixelAt(7, 6), picture->pixelAt(4, 4));
  EXPECT_EQ(inner->pixelAt(5, 4), picture->pixelAt(2, 2));

  // Here the outer size is the whole result, and the centre rectangle is not requested.
  auto outer = Image::GetTileImageWithOutterSize(picture, Rect(2, 2, 1, 1), Size{9, 6}, nullptr);
  ASSERT_TRUE(outer);
  EXPECT_EQ(outer->pixelWidth(), 9);
  EXPECT_EQ(outer->pixelHeight(), 6);

  struct Refused {
    const char* what;
    Rect edge;
    Size outer;
  };
  // The last case asks for twice kMaxBitmapSide in width, which is refused rather than allocated.
  const Refused refused[] = {
      {"centre of width 0", Rect(2, 2, 0, 1), Size{9, 9}},
      {"centre of height 0", Rect(2, 2, 1, 0), Size{9, 9}},
      {"caps plus centre fill the image", Rect(2, 2, 3, 1), Size{9, 9}},
      {"outer width smaller than the caps", Rect(2, 2, 1, 1), Size{3, 9}},
      {"outer height smaller than the caps", Rect(2, 2, 1, 1), Size{9, 3}},
      {"result too large", Rect(2, 2, 1, 1), Size{kMaxBitmapSide * 2.0, 9}},
  };
  for (const auto& r : refused)
    EXPECT_FALSE(Image::GetTileImageWithOutterSize(picture, r.edge, r.outer, nullptr)) << r.what;
  // The inner-size variant also refuses a zero-width centre, and the same refusal list is run
  // through GetTileImage2.
  EXPECT_FALSE(Image::GetTileImageWithInnerSize(picture, Rect(2, 2, 0, 1), Size{4, 4}, nullptr));
  for (const auto& r : refused)
    EXPECT_FALSE(Image::GetTileImage2(picture, r.edge, r.outer, nullptr)) << r.what;

  // Exactly the outer size; corners kept, the middle cell spans outer size − caps.
  auto exact = Image::GetTileImage2(picture, Rect(2, 2, 1, 1), Size{11, 7}, &centre);
  ASSERT_TRUE(exact);
  EXPECT_EQ(exact->pixelWidth(), 11);
  EXPECT_EQ(exact->pixelHeight(), 7);
  EXPECT_EQ((std::array<double, 4>{centre.origin.x, centre.origin.y, centre.size.width, centre.size.height}),
            (std::array<double, 4>{2, 2, 7, 3}));
  EXPECT_EQ(exact->pixelAt(0, 0), picture->pixelAt(0, 0));
  EXPECT_EQ(exact->pixelAt(10, 6), picture->pixelAt(4, 4));
  EXPECT_EQ(exact->pixelAt(5, 3), picture->pixelAt(2, 2));
  EXPECT_FALSE(Image::GetTileImageWithInnerSize(nullptr, Rect(2, 2, 1, 1), Size{4, 4}, nullptr));
}

TEST(Tiling, ATurnedPictureIsCheckedAndTiledByItsUprightSize) {
  // Stored 3 × 9, shown 9 × 3: edges that fit the upright picture (and not the stored one) tile;
  // edges that fit the stored one only are refused (before, they read past the pixels).
  auto picture = distinctPicture(3, 9, platform::ImageOrientation::Right);
  auto upright = picture->uprightImage();
  Rect centre;
  // Edge (2, 1, 1, 1) on the 9 × 3 upright picture gives a left cap of 2, a right cap of 9 − 3 =
  // 6, a top of 1 and a bottom of 3 − 2 = 1; a 3 × 2 centre then gives 2 + 3 + 6 by 1 + 2 + 1.
  auto inner = Image::GetTileImageWithInnerSize(picture, Rect(2, 1, 1, 1), Size{3, 2}, &centre);
  ASSERT_TRUE(inner);
  EXPECT_EQ(inner->pixelWidth(), 2 + 3 + 6);
  EXPECT_EQ(inner->pixelHeight(), 1 + 2 + 1);
  EXPECT_EQ(inner->pixelAt(0, 0), upright->pixelAt(0, 0));
  // The last output pixel (10, 3) matches the last upright pixel (8, 2).
  EXPECT_EQ(inner->pixelAt(10, 3), upright->pixelAt(8, 2));
  auto outer = Image::GetTileImageWithOutterSize(picture, Rect(2, 1, 1, 1), Size{12, 4}, nullptr);
  ASSERT_TRUE(outer);
  EXPECT_EQ(outer->pixelWidth(), 12);
  auto exact = Image::GetTileImage2(picture, Rect(2, 1, 1, 1), Size{12, 4}, nullptr);
  ASSERT_TRUE(exact);
  EXPECT_EQ(exact->pixelWidth(), 12);
  const Rect storedOnly(1, 5, 1, 2);  // inside 3 × 9, outside 9 × 3
  // x 1 to 2 fits the width 9, but y 5 to 7 lies past the upright height 3, so all three variants
  // refuse it.
  EXPECT_FALSE(Image::GetTileImageWithInnerSize(picture, storedOnly, Size{4, 4}, nullptr));
  EXPECT_FALSE(Image::GetTileImageWithOutterSize(picture, storedOnly, Size{20, 20}, nullptr));
  EXPECT_FALSE(Image::GetTileImage2(picture, storedOnly, Size{20, 20}, nullptr));
}

TEST(FilterBound, PicturesOverTheSettingAreRefusedBeforeAnyWork) {
  struct Restore {
    // Setting 0 restores the default, so the bound is put back even when an assertion ends the
    // test early.
    ~Restore() { FilterSettings::setMaxFilterPixels(0); }
  } restore;
  FilterSettings::setMaxFilterPixels(100);
  // A bound of 100 takes exactly 10 × 10 = 100 pixels and refuses 11 × 10 = 110; Lomo then returns
  // null as well.
  EXPECT_TRUE(FilterSettings::accepts(distinctPicture(10, 10)));
  EXPECT_FALSE(FilterSettings::accepts(distinctPicture(11, 10)));
  EXPECT_FALSE(ImageFilterLomo().createImage(distinctPicture(11, 10)));
  EXPECT_TRUE(ImageFilterLomo().createImage(distinctPicture(10, 10)));
  FilterSettings::setMaxFilterPixels(0);
  EXPECT_EQ(FilterSettings::maxFilterPixels(), FilterSettings::kDefaultMaxFilterPixels);
  EXPECT_TRUE(FilterSettings::accepts(distinctPicture(4000, 3000)));
}

// The default takes a 12-megapixel phone camera's picture (4032 x 3024) and not a pixel more; each
// filter of the group passes it holding a few picture-sized buffers at most (measured on the heap).
TEST(FilterBound, TheDefaultTakesAPhonesTwelveMegapixelPicture) {
  using platform::testing_heap::kMiB;
  EXPECT_EQ(FilterSettings::maxFilterPixels(), int64_t{4032} * 3024);
  EXPECT_FALSE(FilterSettings::accepts(distinctPicture(4033, 3024)));
  auto photo = distinctPicture(4032, 3024);
  ASSERT_TRUE(FilterSettings::accepts(photo));
  // One RGBA picture of this size is 4032 × 3024 × 4 bytes, about 46.5 MiB, and each filter may
  // raise the heap peak by at most four of them.
  const int64_t buffer = int64_t{4032} * 3024 * 4;
  auto& group = ImageFilterManager::instance();
  group.switchFilter(0);
  ASSERT_GT(group.getFilterCount(), 0);
  for (int i = 0; i < group.getFilterCount(); ++i) {
    auto filter = group.getFilter(i);
    SCOPED_TRACE(group.getFilterName(i).value_or("?"));
    ImagePtr out;
    // peakGrowth reports how far the heap's peak rose while the lambda ran; the result goes into
    // out so it can be checked after measuring.
    const int64_t growth = platform::testing_heap::peakGrowth([&] { out = filter->createImage(photo); });
    // Prints the per-filter figures to stdout for inspection; the limit itself is checked below.
    std::printf("filter %-20s at 4032 x 3024: %lld MiB (%.1f buffers)\n", group.getFilterName(i).value_or("?").c_str(),
                static_cast<long long>(growth / kMiB), static_cast<double>(growth) / static_cast<double>(buffer));
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->pixelWidth(), 4032);
    EXPECT_EQ(out->pixelHeight(), 3024);
    EXPECT_LE(growth, 4 * buffer);
  }
  // Resets the singleton's group here, because this test has no fixture to do it.
  group.resetForTesting();
}

TEST(RenderHandOver, TheRenderBufferBecomesTheImage) {
  // With a null buffer the render owns its pixels; TakeImageFromRender moves them into the image
  // without copying and leaves the render at width 0.
  auto render = RenderHelper::CreateRender(nullptr, 6, 4);
  ASSERT_TRUE(render);
  render->data()[0] = 200;
  const uint8_t* buffer = render->data();
  auto image = RenderHelper::TakeImageFromRender(render);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->pixels().data(), buffer);  // no copy
  EXPECT_EQ(image->pixels()[0], 200);
  EXPECT_EQ(image->pixelWidth(), 6);
  EXPECT_EQ(render->width(), 0);  // the render is done
  // Over a caller's buffer the pixels are copied and the buffer stays the caller's.
  std::vector<uint8_t> own(6 * 4 * 4, 7);
  // Over a caller's buffer, the image's bytes are a copy at another address.
  auto outside = RenderHelper::CreateRender(own.data(), 6, 4);
  auto copied = RenderHelper::TakeImageFromRender(outside);
  ASSERT_TRUE(copied);
  EXPECT_NE(copied->pixels().data(), own.data());
  EXPECT_EQ(copied->pixels()[5], 7);
}

TEST(ImageSaving, ByExtension) {
  auto dir = platform::testing::tempDir();
  auto picture = distinctPicture(4, 4);
  struct Case {
    const char* name;
    bool saved;
  };
  // The JPEG extension is accepted in upper case as well; gif and bmp are refused, and no file
  // appears for them.
  const Case cases[] = {{"a.png", true}, {"b.JPEG", true}, {"c.jpg", true}, {"d.gif", false}, {"e.bmp", false}};
  for (const auto& c : cases) {
    auto path = (dir / c.name).string();
    EXPECT_EQ(Image::saveImage(picture, path), c.saved) << c.name;
    EXPECT_EQ(std::filesystem::exists(path), c.saved) << c.name;
  }
  // JPEG at the lowest quality: smaller than the same picture at the highest.
  auto big = distinctPicture(64, 64);
  ASSERT_TRUE(Image::saveImage(big, (dir / "low.jpg").string()));
  ASSERT_TRUE(Image::saveImageAsJpg(big, (dir / "high.jpg").string(), 1.0f));
  EXPECT_LT(std::filesystem::file_size(dir / "low.jpg"), std::filesystem::file_size(dir / "high.jpg"));
  // PNG is lossless, so the reloaded pixels match exactly.
  auto back = Image::loadImage((dir / "a.png").string());
  ASSERT_TRUE(back);
  EXPECT_EQ(back->pixels(), picture->pixels());
  EXPECT_FALSE(Image::saveImage(nullptr, (dir / "n.png").string()));
}

TEST(ImageResizing, TransparentBorderAndThumbnails) {
  auto picture = distinctPicture(20, 20);
  // 20 × 20 inside 100 × 100 leaves transparent margins: (2, 2) and (97, 50) fall in them, and
  // (50, 50) falls in the picture.
  auto framed = Image::ResizeImageWithTransparent(picture, Size{100, 100});
  ASSERT_TRUE(framed);
  EXPECT_EQ(framed->pixelWidth(), 100);
  EXPECT_EQ(framed->pixelAt(2, 2).a, 0);
  EXPECT_EQ(framed->pixelAt(97, 50).a, 0);
  EXPECT_EQ(framed->pixelAt(50, 50).a, 255);

  auto thumb = Image::GetSquareThumbnail(distinctPicture(40, 20), Size{10, 10});
  ASSERT_TRUE(thumb);
  EXPECT_EQ(thumb->pixelWidth(), 10);
  EXPECT_EQ(thumb->pixelHeight(), 10);
  // A long thin picture: its centre is cut before scaling, so the bitmap bound is never met.
  for (auto [w, h] : {std::pair{1000, 3}, std::pair{3, 1000}}) {
    // Each thin picture must still come out at the full 80 × 80 rather than being refused.
    auto thin = Image::GetSquareThumbnail(distinctPicture(w, h), Size{80, 80});
    ASSERT_TRUE(thin) << w << " × " << h;
    EXPECT_EQ(thin->pixelWidth(), 80);
    EXPECT_EQ(thin->pixelHeight(), 80);
  }

  auto fit = Image::ResizeImageToFitin(distinctPicture(40, 20), Size{100, 30});
  ASSERT_TRUE(fit);
  EXPECT_EQ(fit->pixelWidth(), 60);  // the width 100 would make it 50 high: scaled down to 30
  EXPECT_EQ(fit->pixelHeight(), 30);
}

TEST(BitmapDataTest, LifecycleAndBounds) {
  BitmapData bitmap;
  // A fresh bitmap reports 4 bytes per pixel and has no pixel memory until create succeeds.
  EXPECT_EQ(bitmap.getBPP(), 4);
  EXPECT_EQ(bitmap.getPixelData(), nullptr);
  ASSERT_TRUE(bitmap.create(3, 2, 4));
  EXPECT_EQ(bitmap.getBytesPerRow(), 12);
  EXPECT_EQ(bitmap.getBitsPerChannel(), 8);
  // A create over the side bound fails and leaves no pixel memory, even after an earlier success.
  EXPECT_FALSE(bitmap.create(kMaxBitmapSide + 1, 2, 4));
  EXPECT_EQ(bitmap.getPixelData(), nullptr);
  EXPECT_FALSE(bitmap.create(0, 2, 4));

  // A translucent picture drawn into a fresh bitmap picks up nothing of what the memory held.
  platform::Data px(4 * 4, 0);
  for (size_t i = 0; i < px.size(); i += 4) px[i + 3] = 0;  // fully transparent
  auto clear = platform::Image::imageWithPixels(2, 2, px);
  auto drawn = Image::getBitmapData(clear);
  ASSERT_TRUE(drawn);
  // All 16 bytes of the 2 × 2 result must be 0, colour and alpha alike.
  for (int i = 0; i < 16; ++i) EXPECT_EQ(drawn->getPixelData()[i], 0) << i;
}

}  // namespace
}  // namespace photos

namespace photos {
namespace {

TEST(ImageProcessTest, ScaleCropAndThumbnails) {
  auto wide = distinctPicture(40, 20);
  // A target of 50, above the longer side of 40, returns the same pointer, while a target of 10
  // scales to 10 × 5.
  EXPECT_EQ(ImageProcess::scaleImage(wide, 50), wide);
  auto scaled = ImageProcess::scaleImage(wide, 10);
  ASSERT_TRUE(scaled);
  EXPECT_EQ(scaled->pixelWidth(), 10);
  EXPECT_EQ(scaled->pixelHeight(), 5);

  struct Crop {
    int w, h;
    float cw, ch;
    int x, y, rw, rh;  // expected: the last columns or rows
  };
  // Cropping 40 × 20 to a 10 × 10 aspect keeps a 20 × 20 square from x 20, and to 20 × 5 (4:1)
  // keeps 40 × 10 from y 10.
  for (auto c : {Crop{40, 20, 10, 10, 20, 0, 20, 20}, Crop{20, 40, 10, 10, 0, 20, 20, 20},
                 Crop{40, 20, 20, 5, 0, 10, 40, 10}}) {
    auto picture = distinctPicture(c.w, c.h);
    auto crop = ImageProcess::cropImage(picture, c.cw, c.ch, false);
    ASSERT_TRUE(crop);
    EXPECT_EQ(crop->pixelWidth(), c.rw);
    EXPECT_EQ(crop->pixelHeight(), c.rh);
    EXPECT_EQ(crop->pixelAt(0, 0), picture->pixelAt(c.x, c.y));
  }

  auto png = distinctPicture(40, 20)->pngData();
  ASSERT_TRUE(png);
  // true keeps the aspect with the longer side at 10, and false gives a square.
  auto thumb = ImageProcess::resizeImage(*png, 10, true);
  ASSERT_TRUE(thumb);
  EXPECT_EQ(std::max(thumb->pixelWidth(), thumb->pixelHeight()), 10);
  auto square = ImageProcess::resizeImage(*png, 10, false);
  ASSERT_TRUE(square);
  EXPECT_EQ(square->pixelWidth(), square->pixelHeight());
  const uint8_t junk[4] = {1, 2, 3, 4};
  // Bytes that are not an image give null.
  EXPECT_FALSE(ImageProcess::resizeImage(platform::ByteView(junk, 4), 10, true));

  auto square2 = ImageProcess::createSquareThumbnail(wide);
  ASSERT_TRUE(square2);
  // The square thumbnail takes the shorter side, so 40 × 20 gives 20 × 20.
  EXPECT_EQ(square2->pixelWidth(), 20);
  EXPECT_EQ(square2->pixelHeight(), 20);

  // Insets of 2 on a 5 × 5 picture stretch its 1 × 1 centre to fill 30 × 12.
  auto stretchable = Image::GetStrechableImage(distinctPicture(5, 5), platform::EdgeInsets{2, 2, 2, 2}, Size{30, 12});
  ASSERT_TRUE(stretchable);
  EXPECT_EQ(stretchable->pixelWidth(), 30);
  EXPECT_EQ(stretchable->pixelHeight(), 12);
  // A target wider than kMaxBitmapSide is refused.
  EXPECT_FALSE(Image::GetStrechableImage(wide, platform::EdgeInsets{}, Size{kMaxBitmapSide + 1.0, 5}));
}

}  // namespace
}  // namespace photos
