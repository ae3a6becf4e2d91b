// What a decode holds while it runs, measured on the heap: the pictures it hands out, its working
// copies and its codec's buffers stay within the decoding budget and a small margin, whichever
// way the picture is asked for; a PNG is read no further than its last row; decodes side by side
// share one budget and wait for their turn; a JPEG's header is read as libjpeg reads it.

#include <gtest/gtest.h>
#include <webp/encode.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/foundation/RunLoop.h"
#include "platform/graphics/DecodeBudget.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/ImageDecoder.h"
#include "platform/graphics/ImageSource.h"
#include "platform/graphics/WebPLossless.h"
#include "platform/graphics/tests/HeapPeak.h"
#include "platform/graphics/tests/OutsidePictures.h"

namespace platform {
namespace {

using testing_heap::kMiB;
using testing_heap::peakGrowth;

// The largest decode and the margin the tests allow beyond it.
constexpr int64_t kAllowed = ImageDecoder::kMaxDecodeBytes + 8 * kMiB;

TEST(DecodingBoundTest, EveryFileHoldsAtMostTheBudgetAndAMarginThroughEveryCall) {
  struct Want {
    int width;  // 0: refused
    int height;
    size_t frames;
  };
  // In the order of outside::heavyFiles().
  const Want wants[] = {
      {3400, 3400, 1},  // GIF of ten tiny frames
      {4096, 4096, 1},  // GIF of two tiny frames restoring the previous
      {4096, 4096, 1},  // GIF of a whole first frame restoring the previous
      {4096, 4096, 1},  // 16-bit grey PNG
      {2048, 2048, 1},  // 16-bit RGBA PNG
      {0, 0, 0},        // progressive CMYK JPEG: its coefficients alone pass the budget
      {1024, 1024, 1},  // progressive 4:4:4 JPEG, 4096 x 4096: a quarter of its size beside its coefficients
      {4032, 3024, 1},  // progressive 4:2:0 JPEG: its coefficients fit beside the whole picture
      {4608, 3456, 1},  // baseline 4:2:0 JPEG
      {4096, 4096, 1},  // 8-bit PNG
      {4096, 4096, 1},  // baseline 4:2:0 JPEG
      {1, 1, 1},        // PNG of zTXt chunks: the text is skipped, never inflated
      {0, 0, 0},        // lossless WebP of 65,536 groups of prefix codes: far past the budget
      {2016, 1512, 1},  // progressive 4:4:4 JPEG, 4032 x 3024: half the size fits beside its coefficients
  };
  const auto& files = outside::heavyFiles();
  ASSERT_EQ(std::size(wants), files.size());
  for (size_t i = 0; i < files.size(); ++i) {
    const auto& file = files[i];
    const Want& want = wants[i];
    SCOPED_TRACE(file.what);
    EXPECT_LT(file.bytes.size(), 1100u * 1024);
    std::shared_ptr<Image> still;
    std::string error;
    const auto start = std::chrono::steady_clock::now();
    const int64_t stillGrowth = peakGrowth([&] { still = Image::imageWithData(file.bytes, 1, &error); });
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::shared_ptr<ImageSource> source;
    const int64_t sourceGrowth = peakGrowth([&] { source = ImageSource::createWithData(file.bytes); });
    std::printf("%-60s imageWithData %4lld MiB %.2f s, createWithData %4lld MiB\n", file.what,
                static_cast<long long>(stillGrowth / kMiB), took, static_cast<long long>(sourceGrowth / kMiB));
    EXPECT_LE(stillGrowth, kAllowed);
    EXPECT_LE(sourceGrowth, kAllowed);
    if (want.width == 0) {
      EXPECT_FALSE(still);
      EXPECT_NE(error.find("too large"), std::string::npos) << error;
      EXPECT_FALSE(source);
      continue;
    }
    ASSERT_TRUE(still) << error;
    ASSERT_TRUE(source);
    EXPECT_EQ(still->pixelWidth(), want.width);
    EXPECT_EQ(still->pixelHeight(), want.height);
    EXPECT_EQ(source->count(), want.frames);
    EXPECT_EQ(source->pixelWidth(), want.width);
  }
}

// Progressive photos of up to the largest size, with their colour kept at full size: their
// coefficients alone (91 MiB for 4608 x 3456, 96 MiB for 4096 x 4096) take more than one decode's
// usual bound, so they show at the largest scale whose pixels fit beside the coefficients within
// the bound of such pictures; the heap and the budget's counter stay within it.
TEST(DecodingBoundTest, SixteenMegapixelProgressivePhotosShowBesideTheirCoefficients) {
  struct Case {
    uint32_t width, height;
    int wantWidth, wantHeight;
  };
  for (const Case& c : {Case{4608, 3456, 1728, 1296}, Case{3456, 4608, 1296, 1728}, Case{4096, 4096, 1024, 1024}}) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    const Data jpeg = outside::flatJpeg(c.width, c.height, 3, true);
    std::shared_ptr<Image> image;
    std::string error;
    DecodeBudget::resetPeak();
    const int64_t growth = peakGrowth([&] { image = Image::imageWithData(jpeg, 1, &error); });
    std::printf("progressive 4:4:4 JPEG, %u x %u: %lld MiB\n", c.width, c.height,
                static_cast<long long>(growth / kMiB));
    ASSERT_TRUE(image) << error;
    EXPECT_EQ(image->pixelWidth(), c.wantWidth);
    EXPECT_EQ(image->pixelHeight(), c.wantHeight);
    EXPECT_LE(growth, ImageDecoder::kMaxCoefficientDecodeBytes + 8 * kMiB);
    EXPECT_LE(DecodeBudget::peakBytesInFlight(), ImageDecoder::kMaxCoefficientDecodeBytes);
  }
}

// Animations of frames that restore what they covered: what a frame covers is kept until the next
// frame starts and counts against the budget beside the frames.
TEST(DecodingBoundTest, AnAnimationRestoringThePreviousFramePlaysAndCountsWhatItKeeps) {
  // One black pixel a frame on a 2 x 1 screen, at x = 0, 1, 0, 1, 0: the first frame gives back
  // the empty screen, the third the left pixel it covered (empty), the fourth the right (black).
  Data gif = outside::gifScreen(2, 1);
  auto frame = [&](uint16_t left, outside::GifDisposal disposal) {
    outside::gifControl(gif, disposal);
    gif.push_back(0x2C);
    outside::put16(gif, left), outside::put16(gif, 0), outside::put16(gif, 1), outside::put16(gif, 1);
    gif.push_back(0);
    gif.insert(gif.end(), {2, 2, 0x44, 0x01, 0});  // one black pixel
  };
  frame(0, outside::GifDisposal::kPrevious);
  frame(1, outside::GifDisposal::kKeep);
  frame(0, outside::GifDisposal::kPrevious);
  frame(1, outside::GifDisposal::kPrevious);
  frame(0, outside::GifDisposal::kKeep);
  gif.push_back(0x3B);
  auto source = ImageSource::createWithData(gif);
  ASSERT_TRUE(source);
  ASSERT_EQ(source->count(), 5u);
  const GraphicsContext::Pixel black{0, 0, 0, 255}, clear{0, 0, 0, 0};
  const GraphicsContext::Pixel want[5][2] = {
      {black, clear}, {clear, black}, {black, black}, {clear, black}, {black, black}};
  for (size_t i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(source->imageAtIndex(i)->pixelAt(0, 0), want[i][0]);
    EXPECT_EQ(source->imageAtIndex(i)->pixelAt(1, 0), want[i][1]);
  }
  // The fourth frame keeps its pixel (4 bytes) to restore beside the four frames of 8 bytes.
  bool cut = false;
  ASSERT_TRUE(ImageSource::createWithData(gif, nullptr, 4 * 8 + 3, cut));
  EXPECT_TRUE(cut);
  auto fits = ImageSource::createWithData(gif, nullptr, 4 * 8 + 4, cut);
  ASSERT_TRUE(fits);
  EXPECT_EQ(fits->count(), 4u);
}

// A PNG's image data after its last row is not read: data that ends there decodes, and a gigabyte
// of zeros after the rows costs nothing.
TEST(DecodingBoundTest, APngIsReadNoFurtherThanItsLastRow) {
  const uint64_t kGiB = 1ULL << 30;
  // Image data in chunks of 256 bytes, cut after the second: the rows are in the first.
  Data png = outside::zeroPng(64, 64, 8, 6, kGiB, 256);
  const size_t header = 8 + 25;
  png.resize(header + 2 * (12 + 256));
  std::string error;
  auto cutShort = Image::imageWithData(png, 1, &error);
  ASSERT_TRUE(cutShort) << error;
  EXPECT_EQ(cutShort->pixelWidth(), 64);
  EXPECT_EQ(cutShort->pixelAt(63, 63), (GraphicsContext::Pixel{0, 0, 0, 0}));

  for (uint8_t depth : {8, 16}) {
    SCOPED_TRACE(depth);
    const Data whole = outside::zeroPng(1, 1, depth, 2, kGiB);
    EXPECT_LT(whole.size(), 1200u * 1024);
    const auto start = std::chrono::steady_clock::now();
    auto image = Image::imageWithData(whole, 1, &error);
    const auto took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("1 x 1 PNG (%d bits) with 1 GiB after its row (%zu bytes): %.3f s\n", depth, whole.size(), took);
    ASSERT_TRUE(image) << error;
    EXPECT_EQ(image->pixelAt(0, 0), (GraphicsContext::Pixel{0, 0, 0, 255}));
  }
}

// Stray bytes before a marker are skipped, as libjpeg skips them (with a warning).
TEST(DecodingBoundTest, StrayBytesBeforeAJpegMarkerAreSkippedAsLibjpegDoes) {
  const Data clean = outside::flatJpeg(40, 30, 3, false);
  ASSERT_EQ(clean[2], 0xFF);
  const size_t second = 4 + ((size_t{clean[4]} << 8) | clean[5]);  // the marker after the first segment
  ASSERT_EQ(clean[second], 0xFF);
  struct Case {
    const char* what;
    Data stray;
    bool decodes;
  } cases[] = {{"two stray bytes", {0x12, 0x34}, true},
               {"FF 00, no marker", {0xFF, 0x00}, true},
               {"fill bytes", {0xFF, 0xFF, 0xFF}, true},
               {"a second start", {0xFF, 0xD8}, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Data bytes = clean;
    bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(second), c.stray.begin(), c.stray.end());
    const auto size = ImageDecoder::declaredSize(bytes);
    std::string error;
    auto image = Image::imageWithData(bytes, 1, &error);
    EXPECT_EQ(bool(image), c.decodes) << error;
    ASSERT_EQ(size.has_value(), c.decodes);
    if (!c.decodes) continue;
    EXPECT_EQ(size->width, 40);
    EXPECT_EQ(size->height, 30);
    EXPECT_EQ(image->pixelWidth(), 40);
  }
  // A header cut short declares nothing.
  EXPECT_FALSE(ImageDecoder::declaredSize(ByteView(clean).first(second + 3)));
}

// A sticker-like picture: a disc of colours on a clear ground, with a little noise so that the
// encoder finds something to model.
Data decodingBoundSticker(int size, int colors) {
  Data rgba(static_cast<size_t>(size) * size * 4, 0);
  uint32_t noise = 12345;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const double dx = x - size / 2.0, dy = y - size / 2.0;
      if (std::sqrt(dx * dx + dy * dy) > size * 0.45) continue;
      noise = noise * 1103515245u + 12345u;
      uint8_t* p = rgba.data() + (static_cast<size_t>(y) * size + x) * 4;
      if (colors > 0) {
        const uint8_t c = static_cast<uint8_t>(((x / 16 + y / 16) % colors) * (255 / colors));
        p[0] = c, p[1] = static_cast<uint8_t>(255 - c), p[2] = 40, p[3] = 255;
      } else {
        p[0] = static_cast<uint8_t>(x * 255 / size), p[1] = static_cast<uint8_t>(y * 255 / size);
        p[2] = static_cast<uint8_t>((noise >> 24) & 0x0F), p[3] = static_cast<uint8_t>(200 + (noise >> 28));
      }
    }
  }
  return rgba;
}

Data decodingBoundEncodeLossless(const Data& rgba, int size, int method, float quality) {
  WebPConfig config;
  WebPPicture picture;
  if (!WebPConfigInit(&config) || !WebPPictureInit(&picture)) return {};
  config.lossless = 1;
  config.method = method;
  config.quality = quality;
  config.exact = 1;
  picture.use_argb = 1;
  picture.width = size;
  picture.height = size;
  WebPMemoryWriter writer;
  WebPMemoryWriterInit(&writer);
  picture.writer = WebPMemoryWrite;
  picture.custom_ptr = &writer;
  Data out;
  if (WebPPictureImportRGBA(&picture, rgba.data(), size * 4) && WebPEncode(&config, &picture)) {
    out.assign(writer.mem, writer.mem + writer.size);
  }
  WebPPictureFree(&picture);
  WebPMemoryWriterClear(&writer);
  return out;
}

// Lossless pictures as an encoder makes them (transforms, a palette, a colour cache, groups of
// prefix codes): their layout is read and they show, pixel for pixel. A 512 x 512 sticker shows.
TEST(DecodingBoundTest, LosslessWebPsAsAnEncoderMakesThemShow) {
  struct Case {
    const char* what;
    int size;
    int colors;  // 0: a gradient with noise
    int method;
    float quality;
  } cases[] = {{"512 x 512 sticker", 512, 0, 4, 75},          {"512 x 512 sticker, smallest", 512, 0, 6, 100},
               {"512 x 512 sticker, quickest", 512, 0, 0, 0}, {"256 x 256 of 3 colours", 256, 3, 4, 75},
               {"256 x 256 of 12 colours", 256, 12, 6, 100},  {"64 x 64 of 200 colours", 64, 200, 4, 75}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Data rgba = decodingBoundSticker(c.size, c.colors);
    const Data webp = decodingBoundEncodeLossless(rgba, c.size, c.method, c.quality);
    ASSERT_FALSE(webp.empty());
    bool malformed = true;
    const auto layout = WebPLossless::readFileLayout(webp, malformed);
    ASSERT_TRUE(layout);
    EXPECT_FALSE(malformed);
    EXPECT_EQ(layout->width, c.size);
    std::printf("%-32s %6zu bytes: %lld groups, colour cache %d bits, %lld KiB held\n", c.what, webp.size(),
                static_cast<long long>(layout->groups), layout->colorCacheBits,
                static_cast<long long>(layout->heldBytes / 1024));
    std::string error;
    auto image = Image::imageWithData(webp, 1, &error);
    ASSERT_TRUE(image) << error;
    ASSERT_EQ(image->pixelWidth(), c.size);
    // Premultiplied as shown: compare where the picture is opaque.
    size_t same = 0, opaque = 0;
    for (int y = 0; y < c.size; y += 7) {
      for (int x = 0; x < c.size; x += 7) {
        const uint8_t* p = rgba.data() + (static_cast<size_t>(y) * c.size + x) * 4;
        if (p[3] != 255) continue;
        ++opaque;
        const auto got = image->pixelAt(x, y);
        same += got.r == p[0] && got.g == p[1] && got.b == p[2];
      }
    }
    EXPECT_EQ(same, opaque);
  }
}

// A lossy `side` x `side` picture whose alpha plane is the lossless stream of manyGroupWebP.
Data decodingBoundManyGroupAlpha(uint32_t side) {
  const Data rgba(size_t{side} * side * 4, 0x80);
  uint8_t* encoded = nullptr;
  const size_t size = WebPEncodeRGBA(rgba.data(), static_cast<int>(side), static_cast<int>(side),
                                     static_cast<int>(side * 4), 75, &encoded);
  const Data lossy(encoded, encoded + size);
  WebPFree(encoded);
  // The lossless stream without its five bytes of signature and size, after the plane's header.
  const Data lossless = outside::manyGroupWebP(side, side);
  Data plane = {0x01};
  plane.insert(plane.end(), lossless.begin() + 20 + 5, lossless.end());
  Data out(lossy.begin(), lossy.begin() + 12);
  auto le32 = [](Data& d, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) d[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
  };
  for (size_t at = 12; at + 8 <= lossy.size();) {
    const size_t length = lossy[at + 4] | (lossy[at + 5] << 8) | (lossy[at + 6] << 16) | (size_t{lossy[at + 7]} << 24);
    Data body(lossy.begin() + static_cast<std::ptrdiff_t>(at + 8),
              lossy.begin() + static_cast<std::ptrdiff_t>(at + 8 + length));
    if (std::memcmp(lossy.data() + at, "ALPH", 4) == 0) body = plane;
    const size_t head = out.size();
    out.insert(out.end(), lossy.begin() + static_cast<std::ptrdiff_t>(at),
               lossy.begin() + static_cast<std::ptrdiff_t>(at + 8));
    le32(out, head + 4, static_cast<uint32_t>(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    if (body.size() & 1) out.push_back(0);
    at += 8 + length + (length & 1);
  }
  le32(out, 4, static_cast<uint32_t>(out.size() - 8));
  return out;
}

// Lossless WebPs whose entropy image gives each 4 x 4 block its own group of prefix codes: the
// decode is charged what libwebp builds for them before it starts, so the heap grows by no more
// than the share taken, and a picture whose groups cannot fit is refused before they are built.
// The same stream as a lossy picture's alpha plane is charged alike.
TEST(DecodingBoundTest, ALosslessStreamIsChargedItsGroupsOfPrefixCodes) {
  struct Case {
    uint32_t side;
    bool alpha;  // the stream as a lossy picture's alpha plane
    bool shows;
  } cases[] = {{64, false, true},    {256, false, true}, {512, false, false},
               {1024, false, false}, {256, true, true},  {1024, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.side);
    SCOPED_TRACE(c.alpha ? "alpha plane" : "picture");
    const Data webp = c.alpha ? decodingBoundManyGroupAlpha(c.side) : outside::manyGroupWebP(c.side, c.side);
    bool malformed = true;
    const auto layout = WebPLossless::readFileLayout(webp, malformed);
    ASSERT_TRUE(layout);
    EXPECT_EQ(layout->groups, std::min<int64_t>(65536, int64_t{c.side / 4} * (c.side / 4)));
    DecodeBudget::resetPeak();
    std::shared_ptr<Image> image;
    std::string error;
    const auto start = std::chrono::steady_clock::now();
    const int64_t growth = peakGrowth([&] { image = Image::imageWithData(webp, 1, &error); });
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const int64_t charged = DecodeBudget::peakBytesInFlight();
    std::printf("%4u x %-4u lossless %s of %lld groups (%zu bytes): %.1f MiB held, %.1f MiB charged, %.2f s\n", c.side,
                c.side, c.alpha ? "alpha plane" : "WebP", static_cast<long long>(layout->groups), webp.size(),
                static_cast<double>(growth) / kMiB, static_cast<double>(charged) / kMiB, took);
    EXPECT_EQ(bool(image), c.shows) << error;
    if (c.shows) {
      EXPECT_LE(growth, charged + kMiB);
    } else {
      EXPECT_NE(error.find("too large"), std::string::npos) << error;
      EXPECT_LT(growth, 2 * kMiB);
    }
  }
}

class DecodeBudgetTest : public ::testing::Test {
 protected:
  void TearDown() override {
    DecodeBudget::setTotalBytes(DecodeBudget::kDefaultTotalBytes);
    DecodeBudget::setMainThreadBytes(DecodeBudget::kDefaultMainThreadBytes);
  }
};

// Eight cells asking for a many-group lossless WebP at once, each holding its decode until it is
// done with it: what they hold together stays within the process budget and the margin.
TEST_F(DecodeBudgetTest, EightCellsOfAManyGroupWebPStayWithinTheProcessBudget) {
  const Data webp = outside::manyGroupWebP(256, 256);
  std::atomic<int> shown{0};
  const int64_t growth = peakGrowth([&] {
    std::vector<std::thread> cells;
    for (int i = 0; i < 8; ++i) {
      cells.emplace_back([&] {
        DecodeBudget::Turn turn;
        if (auto image = Image::imageWithData(webp)) shown += image->pixelWidth() == 256;
      });
    }
    for (auto& cell : cells) cell.join();
  });
  std::printf("eight cells of a 256 x 256 lossless WebP of 4,096 groups: %lld MiB\n",
              static_cast<long long>(growth / kMiB));
  EXPECT_EQ(shown, 8);
  EXPECT_LE(growth, DecodeBudget::totalBytes() + 32 * kMiB);
  EXPECT_EQ(DecodeBudget::bytesInFlight(), 0);
}

// Decodes on several threads at once, each of a whole budget's picture, with the process budget
// at one picture: they take their turns and none fails. Each thread looks at its picture within a
// turn (the share is kept until the picture is dropped), so the heap holds one at a time.
TEST_F(DecodeBudgetTest, DecodesSideBySideWaitForTheirTurnWithinOneBudget) {
  const Data png = outside::zeroPng(4096, 4096, 8, 2);
  DecodeBudget::setTotalBytes(ImageDecoder::kMaxAnimationBytes);
  DecodeBudget::resetPeak();
  constexpr int kThreads = 6;
  std::atomic<int> decoded{0};
  const int64_t growth = peakGrowth([&] {
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
      threads.emplace_back([&] {
        DecodeBudget::Turn turn;
        if (auto image = Image::imageWithData(png)) decoded += image->pixelWidth() == 4096;
      });
    }
    for (auto& t : threads) t.join();
  });
  std::printf("%d decodes of a 4096 x 4096 PNG side by side: %lld MiB\n", kThreads,
              static_cast<long long>(growth / kMiB));
  EXPECT_EQ(decoded, kThreads);
  EXPECT_LE(growth, kAllowed);
  EXPECT_LE(DecodeBudget::peakBytesInFlight(), ImageDecoder::kMaxHeldBytes);
  EXPECT_EQ(DecodeBudget::bytesInFlight(), 0);
}

// Sixteen background decodes of large pictures, each keeping its picture until it is let go, fill
// what background decodes may hold and queue behind it; a decode on the main thread then goes at
// once. Should it ever queue, a watcher sees it and lets the background go.
TEST_F(DecodeBudgetTest, TheMainThreadNeverWaitsBehindBackgroundDecodes) {
  RunLoop::main();
  ASSERT_TRUE(RunLoop::isMainThread());
  const Data png = outside::zeroPng(4096, 4096, 8, 2);
  auto timed = [&] {
    const auto start = std::chrono::steady_clock::now();
    const bool shown = bool(Image::imageWithData(png));
    EXPECT_TRUE(shown);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  const double alone = timed();

  constexpr int kBackground = 16;
  std::mutex mutex;
  std::condition_variable letGoChanged;
  bool letGo = false;
  std::atomic<int> holding{0};
  std::atomic<int> shown{0};
  auto release = [&] {
    std::lock_guard lock(mutex);
    letGo = true;
    letGoChanged.notify_all();
  };
  std::vector<std::thread> background;
  for (int i = 0; i < kBackground; ++i) {
    background.emplace_back([&] {
      DecodeBudget::Turn turn;
      auto image = Image::imageWithData(png);
      shown += bool(image);
      ++holding;
      std::unique_lock lock(mutex);
      letGoChanged.wait(lock, [&] { return letGo; });
    });
  }
  // Every background decode either holds its picture or waits for its share.
  while (holding == 0 || holding + DecodeBudget::waitingDecodes() < kBackground) std::this_thread::yield();
  const int held = holding;
  const int64_t heldBytes = DecodeBudget::bytesInFlight();
  std::atomic<bool> mainDone{false}, mainWaited{false};
  std::thread watcher([&] {
    while (!mainDone) {
      if (DecodeBudget::waitingDecodes() > kBackground - held) {
        mainWaited = true;
        release();
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));  // a poll, not a time-out
    }
  });
  const double behind = timed();
  mainDone = true;
  watcher.join();
  const int64_t peak = DecodeBudget::peakBytesInFlight();
  release();
  for (auto& t : background) t.join();
  std::printf(
      "a 4096 x 4096 PNG on the main thread: %.2f s alone, %.2f s behind %d background decodes (%d holding "
      "%lld MiB, the rest waiting)\n",
      alone, behind, kBackground, held, static_cast<long long>(heldBytes / kMiB));
  EXPECT_FALSE(mainWaited);
  EXPECT_GE(held, 1);
  EXPECT_LT(held, kBackground);
  EXPECT_EQ(shown, kBackground);
  // The background stays within its part; with the main thread's decode, within the budget.
  EXPECT_LE(heldBytes, DecodeBudget::totalBytes() - DecodeBudget::mainThreadBytes());
  EXPECT_LE(peak, DecodeBudget::totalBytes());
  EXPECT_EQ(DecodeBudget::bytesInFlight(), 0);
}

// A turn keeps its decodes' share until it ends, and a decode made while the thread holds a share
// takes its own at once rather than wait for itself.
TEST_F(DecodeBudgetTest, ATurnKeepsItsShareAndNeverWaitsForItself) {
  DecodeBudget::setTotalBytes(1);
  const Data png = outside::zeroPng(16, 16, 8, 2);
  std::optional<DecodeBudget::Turn> turn;
  turn.emplace();
  ASSERT_TRUE(Image::imageWithData(png));
  const int64_t held = DecodeBudget::bytesInFlight();
  EXPECT_GT(held, 16 * 16 * 4);
  ASSERT_TRUE(Image::imageWithData(png));  // past the budget, on the thread that holds it
  EXPECT_EQ(DecodeBudget::bytesInFlight(), 2 * held);
  {
    DecodeBudget::Turn inner;  // adds nothing, gives nothing back
  }
  EXPECT_EQ(DecodeBudget::bytesInFlight(), 2 * held);
  // Another thread's decode waits while the turn holds the whole budget, and goes on once it ends.
  std::atomic<bool> done{false};
  std::thread other([&] {
    EXPECT_TRUE(Image::imageWithData(png));
    done = true;
  });
  std::this_thread::yield();
  EXPECT_FALSE(done);
  turn.reset();
  other.join();
  EXPECT_TRUE(done);
  EXPECT_EQ(DecodeBudget::bytesInFlight(), 0);
}

}  // namespace
}  // namespace platform
