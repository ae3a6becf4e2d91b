// Named images from the bundle folder with "@2x" variants, cap insets, resizing, cropping,
// orientation and animation.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

#include "platform/graphics/GraphicsSettings.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/tests/HeapPeak.h"
#include "platform/testing/TestSupport.h"

namespace platform {
namespace {

using Pixel = GraphicsContext::Pixel;
const Pixel kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255}, kBlue{0, 0, 255, 255}, kYellow{255, 255, 0, 255};

// Builds a w × h RGBA buffer of one pixel, 4 bytes each, so solid(2, 2, kRed) makes 16 bytes. The
// cast to size_t comes before the multiply, so the byte count is not worked out in int.
std::shared_ptr<Image> solid(int w, int h, Pixel p, double scale = 1) {
  Data px(static_cast<size_t>(w) * h * 4);
  for (size_t i = 0; i < px.size(); i += 4) px[i] = p.r, px[i + 1] = p.g, px[i + 2] = p.b, px[i + 3] = p.a;
  return Image::imageWithPixels(w, h, px, scale);
}

// One row of coloured pixels.
std::shared_ptr<Image> row(std::initializer_list<Pixel> pixels, int height = 1) {
  // Repeats the same list on each of `height` rows, so each column is one colour from top to
  // bottom; the width is the number of pixels in the list.
  Data px;
  for (int y = 0; y < height; ++y) {
    for (const Pixel& p : pixels) px.insert(px.end(), {p.r, p.g, p.b, p.a});
  }
  return Image::imageWithPixels(static_cast<int>(pixels.size()), height, px);
}

// Makes the parent folders first, which "emoji/smile.png" needs. It then writes the image's PNG
// encoding as raw bytes.
void writePng(const std::filesystem::path& path, const Image& image) {
  std::filesystem::create_directories(path.parent_path());
  auto png = image.pngData();
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png->data()), png->size());
}

class NamedImageTest : public ::testing::Test {
 protected:
  // The bundle has both variants for bubble (1x 2 × 2 red, @2x 4 × 4 blue), only an @2x for icon
  // and only a 1x for plain, plus a file in a subfolder. The bundle directory is set last so
  // imageNamed looks in the folder just written.
  void SetUp() override {
    bundle = testing::tempDir() / "bundle";
    writePng(bundle / "bubble.png", *solid(2, 2, kRed));
    writePng(bundle / "bubble@2x.png", *solid(4, 4, kBlue));
    writePng(bundle / "icon@2x.png", *solid(4, 4, kGreen));
    writePng(bundle / "plain.png", *solid(3, 3, kYellow));
    writePng(bundle / "emoji" / "smile.png", *solid(1, 1, kRed));
    GraphicsSettings::setBundleDirectory(bundle);
  }
  std::filesystem::path bundle;
};

TEST_F(NamedImageTest, PrefersTheVariantOfTheScreenScaleAndFallsBackToTheOther) {
  struct Case {
    double screenScale;
    const char* name;
    Pixel colour;
    double scale;
    Size size;
  };
  const Case cases[] = {
      {2, "bubble", kBlue, 2, {2, 2}},         {2, "bubble.png", kBlue, 2, {2, 2}},
      {1, "bubble", kRed, 1, {2, 2}},          {1, "icon", kGreen, 2, {2, 2}},
      {2, "plain", kYellow, 1, {3, 3}},        {1, "bubble@2x.png", kBlue, 2, {2, 2}},
      {2, "emoji/smile.png", kRed, 1, {1, 1}},
  };
  for (const Case& c : cases) {
    GraphicsSettings::setScreenScale(c.screenScale);
    // Named images are cached by name (see the next test), so without clearing, a case would get
    // the image loaded at the screen scale of an earlier case.
    Image::clearNamedImageCache();
    auto image = Image::imageNamed(c.name);
    ASSERT_TRUE(image) << c.name;
    EXPECT_EQ(image->pixelAt(0, 0), c.colour) << c.name << " at screen scale " << c.screenScale;
    EXPECT_EQ(image->scale(), c.scale) << c.name;
    EXPECT_EQ(image->size(), c.size) << c.name;
  }
  GraphicsSettings::setScreenScale(2);
  // The expectations require a direct file path to the 1x file at screen scale 2 to also produce
  // the blue @2x picture at scale 2.
  auto file = Image::imageWithContentsOfFile(bundle / "bubble.png");
  ASSERT_TRUE(file);
  EXPECT_EQ(file->scale(), 2);
  EXPECT_EQ(file->pixelAt(0, 0), kBlue);
}

TEST_F(NamedImageTest, CachesByNameAndFindsNothingOutsideTheBundle) {
  auto first = Image::imageNamed("plain");
  ASSERT_TRUE(first);
  // Once the file is deleted, only the cache can still supply "plain". The same pointer must come
  // back until the cache is cleared, and after that the lookup must fail.
  std::filesystem::remove(bundle / "plain.png");
  EXPECT_EQ(Image::imageNamed("plain"), first);
  Image::clearNamedImageCache();
  EXPECT_FALSE(Image::imageNamed("plain"));

  writePng(testing::tempDir() / "outside.png", *solid(1, 1, kRed));
  // Names that climb out of the bundle with "..", even through a subfolder, must fail while
  // outside.png exists, and so must the empty name and a missing one.
  for (const char* name : {"../outside.png", "../outside", "emoji/../../outside.png", "", "missing"}) {
    EXPECT_FALSE(Image::imageNamed(name)) << name;
  }
  EXPECT_FALSE(Image::imageNamed((testing::tempDir() / "outside.png").string()));
}

TEST(ImageTest, StretchableImagesKeepTheirCaps) {
  // 21 pixels: 10 red, 1 green, 10 blue; the green middle column stretches.
  Data px;
  for (int x = 0; x < 21; ++x) {
    Pixel p = x < 10 ? kRed : x == 10 ? kGreen : kBlue;
    px.insert(px.end(), {p.r, p.g, p.b, p.a});
  }
  // With 21 pixels and a left cap of 10, the expected insets leave one stretchable column and a
  // right cap of 21 − 10 − 1 = 10.
  auto stretchable = Image::imageWithPixels(21, 1, px)->stretchableImage(10, 0);
  EXPECT_EQ(stretchable->leftCapWidth(), 10);
  EXPECT_EQ(stretchable->topCapHeight(), 0);
  EXPECT_EQ(stretchable->capInsets(), (EdgeInsets{0, 10, 0, 10}));

  auto c = GraphicsContext::createImageContext({60, 4}, false, 1);
  // Drawn 60 wide, columns 0–9 take the red cap, 10–49 the green middle stretched to 60 − 20 = 40
  // columns, and 50–59 the blue cap.
  stretchable->drawInRect(*c, Rect(0, 0, 60, 4));
  EXPECT_EQ(c->pixelAt(9, 2), kRed);
  EXPECT_EQ(c->pixelAt(10, 2), kGreen);
  EXPECT_EQ(c->pixelAt(49, 3), kGreen);
  EXPECT_EQ(c->pixelAt(50, 0), kBlue);

  // With less room than the caps need, the caps share it.
  auto squeezed = GraphicsContext::createImageContext({10, 1}, false, 1);
  // The 10 columns are fewer than the 20 the caps need. The check only asks that the left edge
  // keeps the red cap and the right edge the blue one.
  stretchable->drawInRect(*squeezed, Rect(0, 0, 10, 1));
  EXPECT_EQ(squeezed->pixelAt(0, 0).r, 255);
  EXPECT_EQ(squeezed->pixelAt(9, 0).b, 255);

  // Caps are in points: at scale 2 a 22-pixel image is 11 points, its middle point two pixels.
  Data px2;
  for (int x = 0; x < 22; ++x) {
    Pixel p = x < 10 ? kRed : x < 12 ? kGreen : kBlue;
    px2.insert(px2.end(), {p.r, p.g, p.b, p.a});
  }
  // A cap of 5 points is 10 pixels at scale 2, so pixels 10 and 11 form the middle. The 30-point
  // context at scale 2 is 60 pixels wide, which gives the same pixel columns as the scale-1 case
  // above.
  auto retina = Image::imageWithPixels(22, 1, px2, 2)->stretchableImage(5, 0);
  EXPECT_EQ(retina->capInsets(), (EdgeInsets{0, 5, 0, 5}));
  auto r = GraphicsContext::createImageContext({30, 1}, false, 2);
  retina->drawInRect(*r, Rect(0, 0, 30, 1));
  EXPECT_EQ(r->pixelAt(9, 0), kRed);
  EXPECT_EQ(r->pixelAt(10, 1), kGreen);
  EXPECT_EQ(r->pixelAt(49, 0), kGreen);
  EXPECT_EQ(r->pixelAt(50, 0), kBlue);
}

TEST(ImageTest, ResizableImagesTileOrStretchTheirMiddle) {
  auto strip = row({kRed, kGreen, kYellow, kBlue});
  // Insets of 1 leave green and yellow as the middle. With the default Tile mode, they repeat
  // across the 6 middle columns as G Y G Y G Y between the red and blue caps.
  auto tiled = strip->resizableImage(EdgeInsets{0, 1, 0, 1});
  EXPECT_EQ(tiled->resizingMode(), ImageResizingMode::Tile);
  auto c = GraphicsContext::createImageContext({8, 1}, false, 1);
  tiled->drawInRect(*c, Rect(0, 0, 8, 1));
  const Pixel expected[8] = {kRed, kGreen, kYellow, kGreen, kYellow, kGreen, kYellow, kBlue};
  for (int x = 0; x < 8; ++x) EXPECT_EQ(c->pixelAt(x, 0), expected[x]) << x;

  // In Stretch mode the 2-pixel middle is widened to 6: columns 1–3 come out green and 4–6 yellow.
  auto stretched = strip->resizableImage(EdgeInsets{0, 1, 0, 1}, ImageResizingMode::Stretch);
  c = GraphicsContext::createImageContext({8, 1}, false, 1);
  stretched->drawInRect(*c, Rect(0, 0, 8, 1));
  EXPECT_EQ(c->pixelAt(1, 0), kGreen);
  EXPECT_EQ(c->pixelAt(6, 0), kYellow);
  EXPECT_EQ(c->pixelAt(7, 0), kBlue);
}

TEST(ImageTest, ResizingCroppingOrientationAndAnimation) {
  // 4 × 2: left half red, right half blue; reduced to 2 × 1 keeps one of each.
  auto image = row({kRed, kRed, kBlue, kBlue}, 2);
  auto small = image->resizedImage(2, 1);
  ASSERT_TRUE(small);
  EXPECT_EQ(small->pixelAt(0, 0), kRed);
  EXPECT_EQ(small->pixelAt(1, 0), kBlue);
  // A tenfold enlargement, so column 2 lies inside the red half and column 37 inside the blue
  // half.
  auto large = image->resizedImage(40, 20);
  EXPECT_EQ(large->pixelAt(2, 10), kRed);
  EXPECT_EQ(large->pixelAt(37, 10), kBlue);
  EXPECT_FALSE(image->resizedImage(0, 5));

  // The rectangle is cut to the 4 × 2 picture, leaving pixel columns 1–2 (red then blue) and both
  // rows.
  auto cropped = image->croppedImage(Rect(1, 0, 2, 5));  // cut to the picture
  ASSERT_TRUE(cropped);
  EXPECT_EQ(cropped->pixelWidth(), 2);
  EXPECT_EQ(cropped->pixelHeight(), 2);
  EXPECT_EQ(cropped->pixelAt(0, 0), kRed);
  EXPECT_EQ(cropped->pixelAt(1, 1), kBlue);
  EXPECT_FALSE(image->croppedImage(Rect(10, 10, 2, 2)));

  // A quarter-turned image at scale 2: its size exchanges width and height.
  auto turned = Image::imageWithImage(*image, 2, ImageOrientation::Left);
  EXPECT_EQ(turned->size(), (Size{1, 2}));
  auto up = turned->uprightImage();
  EXPECT_EQ(up->pixelWidth(), 2);
  EXPECT_EQ(up->pixelHeight(), 4);
  EXPECT_EQ(up->pixelAt(0, 0), kBlue);  // stored top-right comes to the top left
  EXPECT_EQ(up->pixelAt(0, 3), kRed);
  // An image that is already Up must come back as the same object, not as a copy.
  EXPECT_EQ(image->uprightImage().get(), image.get());
  // UpMirrored flips left and right, so the blue right half ends up at x 0.
  auto mirrored = Image::imageWithImage(*image, 1, ImageOrientation::UpMirrored)->uprightImage();
  EXPECT_EQ(mirrored->pixelAt(0, 0), kBlue);

  auto animated = Image::animatedImageWithImages({solid(2, 2, kRed), solid(2, 2, kGreen)}, 0.5);
  ASSERT_TRUE(animated);
  EXPECT_EQ(animated->images().size(), 2u);
  EXPECT_EQ(animated->duration(), 0.5);
  EXPECT_EQ(animated->pixelAt(0, 0), kRed);
  EXPECT_FALSE(Image::animatedImageWithImages({}, 1));

  // A 2 × 2 picture needs 16 bytes, so 15 must fail, and so must a zero width.
  EXPECT_FALSE(Image::imageWithPixels(2, 2, Data(15)));
  EXPECT_FALSE(Image::imageWithPixels(0, 2, Data()));
}

// A turned or mirrored picture reduced is its upright picture reduced (resampling commutes with
// turns and mirrors), and what the reduction holds follows the result: no upright copy of the
// whole picture is made on the way.
TEST(ImageTest, AReducedTurnedPictureIsItsUprightPictureReducedWithoutAWholeUprightCopy) {
  // Red follows x, green follows y and blue is a checker of 64 × 48 blocks, so any wrong turn or
  // mirror shows up as colour differences.
  constexpr int kW = 1600, kH = 1200;
  Data px(static_cast<size_t>(kW) * kH * 4);
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      uint8_t* p = px.data() + (static_cast<size_t>(y) * kW + x) * 4;
      p[0] = static_cast<uint8_t>(x * 255 / kW), p[1] = static_cast<uint8_t>(y * 255 / kH);
      p[2] = (x / 64 + y / 48) % 2 ? 200 : 20, p[3] = 255;
    }
  }
  const auto stored = Image::imageWithPixels(kW, kH, std::move(px));
  // 1600 × 1200 × 4 = 7,680,000 bytes. The bound is half of that, while a quarter-size result is
  // 400 × 300 × 4 = 480,000 bytes.
  const int64_t wholeBytes = int64_t{kW} * kH * 4;
  for (auto o : {ImageOrientation::Up, ImageOrientation::Down, ImageOrientation::Left, ImageOrientation::Right,
                 ImageOrientation::UpMirrored, ImageOrientation::DownMirrored, ImageOrientation::LeftMirrored,
                 ImageOrientation::RightMirrored}) {
    SCOPED_TRACE(static_cast<int>(o));
    const auto image = Image::imageWithImage(*stored, 1, o);
    // size() is in points at scale 1, so Left, Right and their mirrors give 300 × 400 instead of
    // 400 × 300.
    const int nw = static_cast<int>(image->size().width) / 4, nh = static_cast<int>(image->size().height) / 4;
    std::shared_ptr<Image> reduced;
    const int64_t growth = testing_heap::peakGrowth([&] { reduced = image->resizedImage(nw, nh); });
    ASSERT_TRUE(reduced);
    ASSERT_EQ(reduced->pixelWidth(), nw);
    ASSERT_EQ(reduced->pixelHeight(), nh);
    EXPECT_EQ(reduced->imageOrientation(), ImageOrientation::Up);
    // The reference goes through the whole upright copy. It is built outside the measured lambda,
    // so it does not count toward the growth.
    const auto expected = image->uprightImage()->resizedImage(nw, nh);
    int worst = 0;
    for (int y = 0; y < nh; ++y) {
      for (int x = 0; x < nw; ++x) {
        const Pixel a = reduced->pixelAt(x, y), b = expected->pixelAt(x, y);
        worst = std::max({worst, std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b), std::abs(a.a - b.a)});
      }
    }
    // A component may differ by at most 1, which allows for rounding between the two paths.
    EXPECT_LE(worst, 1);
    if (growth >= 0) {
      EXPECT_LT(growth, wholeBytes / 2);
    }
  }
}

}  // namespace
}  // namespace platform
