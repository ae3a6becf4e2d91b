// What a decode holds while it runs, measured on the heap: the pictures it hands out, its working
// copies and its codec's buffers stay within the decoding budget and a small margin, whichever
// way the picture is asked for; a PNG is read no further than its last row; decodes side by side
// share one budget and wait for their turn; a JPEG's header is read as libjpeg reads it.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

#include "platform/graphics/DecodeBudget.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/ImageDecoder.h"
#include "platform/graphics/ImageSource.h"
#include "platform/graphics/tests/HeapPeak.h"
#include "platform/graphics/tests/OutsidePictures.h"

namespace platform {
namespace {

using testing_heap::kMiB;
using testing_heap::peakGrowth;

// The budget of one decode and the margin the tests allow beyond it.
constexpr int64_t kAllowed = ImageDecoder::kMaxAnimationBytes + 32 * kMiB;

TEST(DecodingBoundTest, EveryFileHoldsAtMostTheBudgetAndAMarginThroughEveryCall) {
  struct Want {
    int width;  // 0: refused
    int height;
    size_t frames;
  };
  // In the order of outside::heavyFiles().
  const Want wants[] = {
      {3400, 3400, 1}, {4096, 4096, 1}, {4096, 4096, 1}, {4096, 4096, 1}, {2048, 2048, 1}, {0, 0, 0},
      {0, 0, 0},  // the coefficients of both progressive pictures alone pass the budget
      {3024, 2268, 1},  // three eighths of the coefficients; the picture at six eighths fits beside them
      {4608, 3456, 1}, {4096, 4096, 1}, {4096, 4096, 1},
  };
  const auto& files = outside::heavyFiles();
  ASSERT_EQ(std::size(wants), files.size());
  for (size_t i = 0; i < files.size(); ++i) {
    const auto& file = files[i];
    const Want& want = wants[i];
    SCOPED_TRACE(file.what);
    EXPECT_LT(file.bytes.size(), 400u * 1024);
    std::shared_ptr<Image> still;
    std::string error;
    const int64_t stillGrowth = peakGrowth([&] { still = Image::imageWithData(file.bytes, 1, &error); });
    std::shared_ptr<ImageSource> source;
    const int64_t sourceGrowth = peakGrowth([&] { source = ImageSource::createWithData(file.bytes); });
    std::printf("%-60s imageWithData %4lld MiB, createWithData %4lld MiB\n", file.what,
                static_cast<long long>(stillGrowth / kMiB), static_cast<long long>(sourceGrowth / kMiB));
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

class DecodeBudgetTest : public ::testing::Test {
 protected:
  void TearDown() override { DecodeBudget::setTotalBytes(DecodeBudget::kDefaultTotalBytes); }
};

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
