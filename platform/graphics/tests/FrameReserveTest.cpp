// The frames of an animation take the buffers the last animation's frames left (none is made new
// and faulted in again), and what is kept stays within its bound: the larger one while decodes
// run, the idle one once the last ends. Frames of 270 x 270 (291,600 bytes) are a size no other
// test of this program decodes; a frame may still take a slightly larger buffer an earlier
// drawing left (a bitmap or a working copy), so what is taken is counted by the buffers' room.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "platform/foundation/RunLoop.h"
#include "platform/graphics/DecodeBudget.h"
#include "platform/graphics/FrameReserve.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/ImageSource.h"
#include "platform/graphics/tests/FinePicture.h"
#include "platform/graphics/tests/OutsidePictures.h"

namespace platform {
namespace {

constexpr int kSide = 270;
constexpr int kFrames = 40;
constexpr int64_t kFrameBytes = int64_t{kSide} * kSide * 4;

TEST(FrameReserveTest, TheNextAnimationTakesTheBuffersTheLastOneLeft) {
  const Data gif = outside::gifOfTinyFrames(kSide, kSide, kFrames);
  ASSERT_LT(kFrames * kFrameBytes, FrameReserve::kIdleBytes);
  { ASSERT_EQ(ImageSource::createWithData(gif)->count(), static_cast<size_t>(kFrames)); }
  const int64_t kept = FrameReserve::keptBytes();
  ASSERT_GE(kept, kFrames * kFrameBytes);
  auto again = ImageSource::createWithData(gif);
  ASSERT_EQ(again->count(), static_cast<size_t>(kFrames));
  // Every frame took a kept buffer of at least its size...
  EXPECT_GE(kept - FrameReserve::keptBytes(), kFrames * kFrameBytes);
  // What the frames show is theirs, whatever the buffers held before.
  EXPECT_EQ(again->imageAtIndex(kFrames - 1)->pixelAt(0, 0).a, 255);
  EXPECT_EQ(again->imageAtIndex(kFrames - 1)->pixelAt(1, 1).a, 0);
  // ...and none was made new: given back, the frames' buffers are exactly those the reserve kept.
  again.reset();
  EXPECT_EQ(FrameReserve::keptBytes(), kept);
}

// On a worker: three animations given back while a decode runs are kept (more than the idle
// bound); the reserve is cut to the idle bound as the last decode ends. On the main thread the cut
// is left to the pool.
TEST(FrameReserveTest, WhileDecodesRunMoreIsKeptAndTheLastToEndCutsIt) {
  const Data gif = outside::gifOfTinyFrames(kSide, kSide, kFrames);
  auto giveBackThree = [&] {
    DecodeBudget::Share running;
    running.take(1);
    std::vector<std::shared_ptr<ImageSource>> sources;
    for (int i = 0; i < 3; ++i) sources.push_back(ImageSource::createWithData(gif));
    sources.clear();
    const int64_t kept = FrameReserve::keptBytes();
    EXPECT_GT(kept, FrameReserve::kIdleBytes);
    EXPECT_LE(kept, FrameReserve::kBusyBytes);
  };
  std::thread worker([&] {
    giveBackThree();
    EXPECT_LE(FrameReserve::keptBytes(), FrameReserve::kIdleBytes);
  });
  worker.join();

  ASSERT_TRUE(RunLoop::isMainThread() || RunLoop::main());
  giveBackThree();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (FrameReserve::keptBytes() > FrameReserve::kIdleBytes && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::yield();
  }
  EXPECT_LE(FrameReserve::keptBytes(), FrameReserve::kIdleBytes);
}

// An animated picture of 64 frames of 300 x 300 (22 MiB of frames) decoded, dropped once no
// decode runs, and decoded again: all its frames come from the reserve, none is mapped and faulted
// in again (a reserve kept idle below one such animation made every decode of it fault in the
// frames past its bound, ten times as slow as a decode that reuses them).
TEST(FrameReserveTest, AnAnimationDecodedAgainWhenIdleTakesAllItsFramesFromTheReserve) {
  constexpr int kLargeSide = 300, kLargeFrames = 64;
  constexpr int64_t kLargeFrameBytes = int64_t{kLargeSide} * kLargeSide * 4;
  const Data gif = outside::gifOfTinyFrames(kLargeSide, kLargeSide, kLargeFrames);
  { ASSERT_EQ(ImageSource::createWithData(gif)->count(), static_cast<size_t>(kLargeFrames)); }
  ASSERT_TRUE(DecodeBudget::idle());
  const int64_t kept = FrameReserve::keptBytes();
  EXPECT_LE(kept, FrameReserve::kIdleBytes);
  auto again = ImageSource::createWithData(gif);
  ASSERT_EQ(again->count(), static_cast<size_t>(kLargeFrames));
  EXPECT_EQ(kept - FrameReserve::keptBytes(), kLargeFrames * kLargeFrameBytes) << "frames made new";
}

// A screen drawn again and again (320 x 568 points at a scale of 2, a photo reduced in a cell): the
// bitmap and the reduced drawing's working copy of one frame are the buffers of the next, so a
// scrolled screen does not map and fault in 3 MiB at every frame (about 950 pages a frame, twice
// the time of the same drawing without the allocator settings). What the next frame shows is its
// own: a bitmap taken again is cleared.
TEST(FrameReserveTest, AScreenDrawnAgainTakesTheBitmapAndWorkingCopyOfTheFrameBefore) {
  constexpr int64_t kBitmapBytes = int64_t{640} * 1136 * 4;
  const auto photo = testing_pictures::finePicture(1200, 900);
  auto frame = [&](const Color& background) {
    auto screen = GraphicsContext::createImageContext({320, 568}, true, 2);
    screen->setFillColor(background);
    screen->fillRect(Rect(0, 0, 320, 568));
    screen->clipToRect(Rect(8, 8, 150, 150));
    photo->drawInRect(*screen, Rect(-17, 8, 200, 150));  // reduced to a third: 400 x 300 cells
    return screen;
  };
  { frame(Color::rgba(1, 0, 0)); }
  const int64_t kept = FrameReserve::keptBytes();
  ASSERT_GE(kept, kBitmapBytes);
  const int64_t keptBeforeSecond = kept;
  {
    auto second = GraphicsContext::createImageContext({320, 568}, true, 2);
    EXPECT_EQ(keptBeforeSecond - FrameReserve::keptBytes(), kBitmapBytes) << "a new bitmap was made";
    const auto p = second->pixelAt(300, 1000);
    EXPECT_EQ(p.r, 0);
    EXPECT_EQ(p.a, 255);
  }
  // The working copy of the reduced cells went back too: a second frame takes all it needs.
  { frame(Color::rgba(0, 0, 1)); }
  EXPECT_EQ(FrameReserve::keptBytes(), kept);
}

}  // namespace
}  // namespace platform
