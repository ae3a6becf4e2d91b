// Decoding and re-encoding of the small JPEG, PNG, GIF and WebP fixtures (made by
// graphics_make_test_images with the libraries' own encoders), EXIF orientation, and bad input.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "platform/graphics/Image.h"
#include "platform/graphics/ImageSource.h"
#include "platform/graphics/tests/OutsidePictures.h"
#include "platform/testing/TestSupport.h"

namespace platform {
namespace {

using Pixel = GraphicsContext::Pixel;

std::filesystem::path fixture(const char* name) {
  return testing::sourceDir() / "platform/graphics/tests/data" / name;
}

Data readFixture(const char* name) {
  std::ifstream in(fixture(name), std::ios::binary);
  return Data(std::istreambuf_iterator<char>(in), {});
}

void expectNear(Pixel got, Pixel want, int tolerance, const std::string& where) {
  EXPECT_NEAR(got.r, want.r, tolerance) << where;
  EXPECT_NEAR(got.g, want.g, tolerance) << where;
  EXPECT_NEAR(got.b, want.b, tolerance) << where;
  EXPECT_NEAR(got.a, want.a, tolerance) << where;
}

TEST(ImageCodecTest, PngDecodesToPremultipliedPixelsAndReencodesLosslessly) {
  auto image = Image::imageWithData(readFixture("rgba.png"));
  ASSERT_TRUE(image);
  EXPECT_EQ(image->pixelWidth(), 4);
  EXPECT_EQ(image->pixelHeight(), 2);
  EXPECT_EQ(image->size(), (Size{4, 2}));
  EXPECT_EQ(image->imageOrientation(), ImageOrientation::Up);
  EXPECT_FALSE(image->isOpaque());
  EXPECT_EQ(image->pixelAt(0, 0), (Pixel{255, 0, 0, 255}));
  EXPECT_EQ(image->pixelAt(1, 0), (Pixel{0, 128, 0, 128}));
  EXPECT_EQ(image->pixelAt(2, 0), (Pixel{0, 0, 0, 0}));
  EXPECT_EQ(image->pixelAt(3, 0), (Pixel{255, 255, 255, 255}));
  EXPECT_EQ(image->pixelAt(0, 1), (Pixel{0, 0, 0, 64}));
  EXPECT_EQ(image->pixelAt(1, 1), (Pixel{200, 200, 200, 255}));
  EXPECT_EQ(image->pixelAt(2, 1), (Pixel{1, 1, 0, 1}));
  EXPECT_EQ(image->pixelAt(3, 1), (Pixel{254, 0, 254, 254}));

  // Premultiplied pixels survive a PNG round trip exactly.
  auto png = image->pngData();
  ASSERT_TRUE(png);
  auto again = Image::imageWithData(*png);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->pixels(), image->pixels());
}

TEST(ImageCodecTest, JpegDecodesAndReencodesAtAQuality) {
  auto image = Image::imageWithData(readFixture("photo.jpg"));
  ASSERT_TRUE(image);
  EXPECT_EQ(image->pixelWidth(), 64);
  EXPECT_EQ(image->pixelHeight(), 48);
  EXPECT_TRUE(image->isOpaque());
  // The fixture's gradient: red = 128, green = 5 y, blue = 4 x (the generator wrote BGR).
  expectNear(image->pixelAt(10, 20), Pixel{128, 100, 40, 255}, 6, "(10, 20)");
  expectNear(image->pixelAt(60, 40), Pixel{128, 200, 240, 255}, 6, "(60, 40)");

  auto best = image->jpegData(1.0), worst = image->jpegData(0.0);
  ASSERT_TRUE(best && worst);
  EXPECT_LT(worst->size(), best->size());
  auto again = Image::imageWithData(*best);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->pixelWidth(), 64);
  expectNear(again->pixelAt(10, 20), image->pixelAt(10, 20), 6, "re-encoded (10, 20)");
  // JPEG has no alpha: what is transparent comes back black.
  auto clear = Image::imageWithPixels(2, 2, Data(16, 0));
  auto jpeg = Image::imageWithData(*clear->jpegData(0.9));
  ASSERT_TRUE(jpeg);
  expectNear(jpeg->pixelAt(1, 1), Pixel{0, 0, 0, 255}, 2, "transparent as JPEG");
}

TEST(ImageCodecTest, JpegWithExifOrientation6ComesBackUpright) {
  auto image = Image::imageWithData(readFixture("orientation6.jpg"));
  ASSERT_TRUE(image);
  // Stored on its side (48 × 32), shown upright (32 × 48).
  EXPECT_EQ(image->pixelWidth(), 48);
  EXPECT_EQ(image->pixelHeight(), 32);
  EXPECT_EQ(image->imageOrientation(), ImageOrientation::Right);
  EXPECT_EQ(image->size(), (Size{32, 48}));

  // Upright: red top half, blue bottom half, green square at the top left.
  auto up = image->uprightImage();
  ASSERT_EQ(up->pixelWidth(), 32);
  ASSERT_EQ(up->pixelHeight(), 48);
  expectNear(up->pixelAt(3, 3), Pixel{0, 255, 0, 255}, 12, "green corner");
  expectNear(up->pixelAt(24, 12), Pixel{255, 0, 0, 255}, 12, "red top");
  expectNear(up->pixelAt(16, 40), Pixel{0, 0, 255, 255}, 12, "blue bottom");

  // Drawing honours the orientation too.
  auto ctx = GraphicsContext::createImageContext(image->size(), false, 1);
  image->drawInRect(*ctx, Rect(0, 0, 32, 48));
  expectNear(ctx->pixelAt(3, 3), Pixel{0, 255, 0, 255}, 12, "drawn green corner");
  expectNear(ctx->pixelAt(16, 40), Pixel{0, 0, 255, 255}, 12, "drawn blue bottom");

  // Encoding writes the upright picture.
  auto png = Image::imageWithData(*image->pngData());
  ASSERT_TRUE(png);
  EXPECT_EQ(png->imageOrientation(), ImageOrientation::Up);
  EXPECT_EQ(png->pixelWidth(), 32);
  EXPECT_EQ(png->pixels(), up->pixels());

  // The image source reports the orientation and makes upright thumbnails.
  auto source = ImageSource::createWithData(readFixture("orientation6.jpg"));
  ASSERT_TRUE(source);
  EXPECT_EQ(source->orientation(), ImageOrientation::Right);
  auto thumb = source->createThumbnail(24, true);
  EXPECT_EQ(thumb->pixelWidth(), 16);
  EXPECT_EQ(thumb->pixelHeight(), 24);
  expectNear(thumb->pixelAt(8, 18), Pixel{0, 0, 255, 255}, 16, "thumbnail bottom");
  auto raw = source->createThumbnail(1000, false);
  EXPECT_EQ(raw->pixelWidth(), 48);  // never enlarged, not turned
}

TEST(ImageCodecTest, ABoundOfDecodedBytesKeepsTheFirstFramesOfAnAnimation) {
  const Data gif = readFixture("animated.gif");
  auto all = ImageSource::createWithData(gif);
  ASSERT_TRUE(all);
  const int64_t frameBytes = int64_t{all->pixelWidth()} * all->pixelHeight() * 4;
  struct Case {
    int64_t bound;
    size_t frames;
    bool cut;
  } cases[] = {{3 * frameBytes, 3, false}, {3 * frameBytes - 1, 2, true}, {frameBytes, 1, true}, {1, 1, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bound);
    bool cut = !c.cut;
    auto source = ImageSource::createWithData(gif, nullptr, c.bound, cut);
    ASSERT_TRUE(source);
    EXPECT_EQ(source->count(), c.frames);
    EXPECT_EQ(cut, c.cut);
    EXPECT_EQ(source->imageAtIndex(0)->pixels(), all->imageAtIndex(0)->pixels());
  }
  // Other formats are one frame and never cut; undecodable data is refused as before.
  bool cut = true;
  auto png = ImageSource::createWithData(readFixture("rgba.png"), nullptr, 1, cut);
  ASSERT_TRUE(png);
  EXPECT_FALSE(cut);
  std::string error;
  EXPECT_FALSE(ImageSource::createWithData(Data(gif.begin(), gif.end() - 30), &error, 1 << 20, cut));
  EXPECT_FALSE(error.empty());
}

// Files of a few hundred bytes that declare huge pictures: a still picture is the first frame
// alone, an animation keeps the frames that fit in the budget, and a picture past the pixel bound
// is refused from its header. What is measured is the decoded frames the API hands out.
TEST(ImageCodecTest, SmallFilesOfHugePicturesStayWithinTheDecodingBudget) {
  struct Case {
    const char* what;
    Data bytes;
    size_t fileSize;  // 0: not checked
    int side;
    size_t frames;  // 0: refused
  };
  const Case cases[] = {
      {"3400 x 3400 screen, ten 1 x 1 frames", outside::gifOfTinyFrames(3400, 3400, 10), 170, 3400, 1},
      // 16 000 000 bytes a frame: four fit in 64 MiB.
      {"2000 x 2000 screen, thirty 1 x 1 frames", outside::gifOfTinyFrames(2000, 2000, 30), 470, 2000, 4},
      {"7000 x 7000 PNG", outside::blackPng(7000, 7000), 0, 7000, 0},
  };
  const Pixel black{0, 0, 0, 255}, clear{0, 0, 0, 0};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.fileSize) {
      EXPECT_EQ(c.bytes.size(), c.fileSize);
    }
    std::string error;
    auto still = Image::imageWithData(c.bytes, 1, &error);
    auto source = ImageSource::createWithData(c.bytes);
    if (c.frames == 0) {
      EXPECT_FALSE(still);
      EXPECT_NE(error.find("too large"), std::string::npos) << error;
      EXPECT_FALSE(source);
      continue;
    }
    ASSERT_TRUE(still);
    EXPECT_EQ(still->pixelWidth(), c.side);
    EXPECT_TRUE(still->images().empty());
    EXPECT_LE(int64_t(still->pixels().size()), ImageSource::kMaxAnimationBytes);
    EXPECT_EQ(still->pixelAt(0, 0), black);
    EXPECT_EQ(still->pixelAt(1, 1), clear);

    ASSERT_TRUE(source);
    EXPECT_EQ(source->count(), c.frames);
    EXPECT_TRUE(source->isCut());
    int64_t decoded = 0;
    for (size_t i = 0; i < source->count(); ++i) decoded += int64_t(source->imageAtIndex(i)->pixels().size());
    EXPECT_LE(decoded, ImageSource::kMaxAnimationBytes);
  }
}

// An animation of tiny frames is bounded by its frame count too; one that fits is whole.
TEST(ImageCodecTest, AnAnimationKeepsAtMostItsFrameCount) {
  const int most = static_cast<int>(ImageSource::kMaxFrames);
  struct Case {
    int frames;
    bool cut;
  } cases[] = {{most, false}, {most + 1, true}, {10 * most, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.frames);
    auto source = ImageSource::createWithData(outside::gifOfTinyFrames(1, 1, c.frames));
    ASSERT_TRUE(source);
    EXPECT_EQ(source->count(), ImageSource::kMaxFrames);
    EXPECT_EQ(source->isCut(), c.cut);
  }
}

TEST(ImageCodecTest, GifFramesDelaysTransparencyAndDisposal) {
  auto source = ImageSource::createWithData(readFixture("animated.gif"));
  ASSERT_TRUE(source);
  EXPECT_EQ(source->type(), "com.compuserve.gif");
  ASSERT_EQ(source->count(), 3u);
  EXPECT_DOUBLE_EQ(source->unclampedDelayTimeAtIndex(0), 0.1);
  EXPECT_DOUBLE_EQ(source->unclampedDelayTimeAtIndex(1), 0.2);
  EXPECT_DOUBLE_EQ(source->unclampedDelayTimeAtIndex(2), 0.0);
  EXPECT_DOUBLE_EQ(source->delayTimeAtIndex(2), 0.1);
  EXPECT_FALSE(source->imageAtIndex(3));

  const Pixel red{255, 0, 0, 255}, green{0, 255, 0, 255}, blue{0, 0, 255, 255}, clear{0, 0, 0, 0};
  auto f0 = source->imageAtIndex(0), f1 = source->imageAtIndex(1), f2 = source->imageAtIndex(2);
  EXPECT_EQ(f0->pixelAt(5, 5), red);
  EXPECT_EQ(f1->pixelAt(2, 2), red);  // the transparent pixel of the second frame
  EXPECT_EQ(f1->pixelAt(3, 3), green);
  EXPECT_EQ(f1->pixelAt(5, 5), green);
  EXPECT_EQ(f1->pixelAt(6, 6), red);
  EXPECT_EQ(f2->pixelAt(3, 3), clear);  // the second frame's area went back to the background
  EXPECT_EQ(f2->pixelAt(2, 2), clear);
  EXPECT_EQ(f2->pixelAt(7, 7), blue);
  EXPECT_EQ(f2->pixelAt(0, 0), red);

  // The plain decoder gives the first frame.
  auto first = Image::imageWithData(readFixture("animated.gif"));
  ASSERT_TRUE(first);
  EXPECT_EQ(first->pixels(), f0->pixels());

  // Interlaced rows come back in their places.
  auto interlaced = Image::imageWithData(readFixture("interlaced.gif"));
  ASSERT_TRUE(interlaced);
  const Pixel byIndex[4] = {{0, 0, 0, 255}, red, green, blue};
  for (int y = 0; y < 9; ++y) EXPECT_EQ(interlaced->pixelAt(1, y), byIndex[y % 4]) << "row " << y;
}

TEST(ImageCodecTest, WebPDecodes) {
  auto image = Image::imageWithData(readFixture("lossless.webp"));
  ASSERT_TRUE(image);
  EXPECT_EQ(image->pixelWidth(), 2);
  EXPECT_EQ(image->pixelAt(0, 0), (Pixel{255, 0, 0, 255}));
  EXPECT_EQ(image->pixelAt(1, 0), (Pixel{0, 128, 0, 128}));
  EXPECT_EQ(image->pixelAt(0, 1), (Pixel{0, 0, 255, 255}));
  EXPECT_EQ(image->pixelAt(1, 1).a, 0);
  auto png = Image::imageWithData(*image->pngData());
  ASSERT_TRUE(png);
  EXPECT_EQ(png->pixels(), image->pixels());
}

TEST(ImageCodecTest, BadDataGivesAClearErrorAndNoImage) {
  Data png = readFixture("rgba.png"), gif = readFixture("animated.gif"), jpeg = readFixture("photo.jpg");
  Data webp = readFixture("lossless.webp");
  // A PNG header claiming 100000 × 100000 pixels.
  Data huge = png;
  huge[16] = 0, huge[17] = 1, huge[18] = 0x86, huge[19] = 0xA0;
  huge[20] = 0, huge[21] = 1, huge[22] = 0x86, huge[23] = 0xA0;
  // A 33-byte PNG (signature and IHDR only) whose sides are both 0xFFFFFFFF: the product does not fit 64 bits.
  Data widest(png.begin(), png.begin() + 33);
  for (int i = 16; i < 24; ++i) widest[i] = 0xFF;
  struct Case {
    const char* what;
    Data bytes;
    const char* reason;
  };
  const Case cases[] = {
      {"empty", {}, "no data"},
      {"text", dataFromString("hello, this is not a picture"), "not a JPEG, PNG, GIF or WebP picture"},
      {"truncated PNG", Data(png.begin(), png.begin() + 40), "cannot be decoded"},
      {"GIF cut inside its first frame", Data(gif.begin(), gif.begin() + 48), "GIF"},
      {"truncated JPEG header", Data(jpeg.begin(), jpeg.begin() + 3), "header"},
      {"truncated WebP", Data(webp.begin(), webp.begin() + 20), "WebP"},
      {"huge PNG", huge, "too large"},
      {"PNG of 0xFFFFFFFF x 0xFFFFFFFF", widest, "too large"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(Image::imageWithData(c.bytes, 1, &error)) << c.what;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
    EXPECT_FALSE(ImageSource::createWithData(c.bytes)) << c.what;
  }
  EXPECT_FALSE(Image::imageWithContentsOfFile(testing::tempDir() / "missing.png"));

  // A still picture does not read past its first frame: an animation cut in a later frame still
  // shows it, while its frames are refused.
  const Data cutLater(gif.begin(), gif.end() - 30);
  auto first = Image::imageWithData(cutLater);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->pixels(), ImageSource::createWithData(gif)->imageAtIndex(0)->pixels());
  std::string error;
  EXPECT_FALSE(ImageSource::createWithData(cutLater, &error));
  EXPECT_NE(error.find("GIF"), std::string::npos) << error;
}

}  // namespace
}  // namespace platform
