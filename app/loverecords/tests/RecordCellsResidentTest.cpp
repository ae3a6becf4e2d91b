// What the process holds while record cells make their thumbnails on the shared pool, and what it
// keeps once they are gone: measured in a child process of this program that makes no allocator
// setting of its own (the allocator runs as the platform library sets it in every program), from
// its resident size (VmHWM and VmRSS). Under AddressSanitizer the sanitizer's allocator keeps
// freed memory in quarantine and its shadow, so there the child counts the bytes live instead.
//
// Sixteen cells of a 12 M-pixel progressive photo whose colour is kept at full size, and sixteen
// of a 4096 x 61 grey PNG (1 MiB decoded) in 244-point cells, whose "fill" drawing would be 32,768
// pixels wide at that scale if the whole picture were drawn.

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "SNSLib/Resource/SLResourceManager.h"
#include "app/loverecords/views/THGetTouchImageView.h"
#include "SNSLib/Foundation/SNSBitmapDataUtil.h"
#include "app/photos/album/THImageCache.h"
#include "devserver/HttpResourceServer.h"
#include "platform/foundation/AllocatorSettings.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/DecodeBudget.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/ImageSource.h"
#include "platform/graphics/tests/HeapPeak.h"
#include "platform/graphics/tests/OutsidePictures.h"

extern char** environ;

namespace {

using platform::testing_heap::kMiB;

constexpr const char* kChildVariable = "TWYN_RECORD_CELLS_RESIDENT_CHILD";
constexpr int kCellsEach = 16;
constexpr double kCellSide = 244;

bool underSanitizer() {
  return __sanitizer_install_malloc_and_free_hooks && __sanitizer_get_allocated_size;
}

// The bytes the process holds now: resident (KiB from /proc), or live under the sanitizer.
int64_t heldNow() {
  if (underSanitizer()) return platform::testing_heap::counts().live.load();
  return platform::testing_heap::statusKiB("VmRSS") * 1024;
}

// Starts the peak over from now.
void resetPeak() {
  if (underSanitizer()) {
    static const bool installed =
        __sanitizer_install_malloc_and_free_hooks(platform::testing_heap::onMalloc, platform::testing_heap::onFree) != 0;
    (void)installed;
    auto& c = platform::testing_heap::counts();
    c.peak.store(c.live.load());
    return;
  }
  std::FILE* reset = std::fopen("/proc/self/clear_refs", "w");
  ASSERT_NE(reset, nullptr);
  std::fputs("5", reset);
  std::fclose(reset);
}

int64_t peakSinceReset() {
  if (underSanitizer()) return platform::testing_heap::counts().peak.load();
  return platform::testing_heap::statusKiB("VmHWM") * 1024;
}

// Waits for every cell to show a picture: a minute and more on two busy cores under the sanitizer.
bool allShown(const std::vector<std::shared_ptr<THGetTouchImageView>>& cells) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(4);
  auto done = [&] { return std::all_of(cells.begin(), cells.end(), [](const auto& c) { return c->image() != nullptr; }); };
  while (std::chrono::steady_clock::now() < deadline) {
    if (platform::RunLoop::main()->runUntil(done, std::chrono::milliseconds(5))) return true;
  }
  return done();
}

// The child's work: prints "peak <bytes> after <bytes> shown <n>".
void runCells() {
  HttpResourceServer resources;
  ASSERT_TRUE(resources.start());
  auto cache = SLResourceManager::sharedManager();
  const platform::Data photo = platform::outside::flatJpeg(4032, 3024, 3, true);
  const platform::Data strip = platform::outside::zeroPng(4096, 61, 8, 0);
  std::vector<std::string> urls;
  for (int i = 0; i < 2 * kCellsEach; ++i) {
    const bool isPhoto = i % 2 == 0;
    urls.push_back(resources.urlFor((isPhoto ? "/photo" : "/strip") + std::to_string(i) + (isPhoto ? ".jpg" : ".png")));
    cache->cacheData(isPhoto ? photo : strip, urls.back());
  }
  // Everything a first cell starts (the pool's workers, the screen, the caches) exists before the
  // measure starts.
  {
    const std::string url = resources.urlFor("/warm.png");
    cache->cacheData(platform::outside::zeroPng(64, 64, 8, 0), url);
    auto cell = std::make_shared<THGetTouchImageView>(platform::Rect{0, 0, kCellSide, kCellSide});
    auto picture = std::make_shared<THPreViewInfoObj>();
    picture->setImgeUrlStr(url);
    cell->setImgInfo(picture);
    cell->asynLoadImageDatawithHeight(kCellSide, kCellSide);
    ASSERT_TRUE(allShown({cell}));
  }
  THImageCache::sharedCache()->removeAllObjects();
  platform::RunLoop::main()->drain();
  malloc_trim(0);

  resetPeak();
  const int64_t start = heldNow();
  std::vector<std::shared_ptr<THGetTouchImageView>> cells;
  for (size_t i = 0; i < urls.size(); ++i) {
    auto cell = std::make_shared<THGetTouchImageView>(platform::Rect{0, 0, kCellSide, kCellSide});
    auto picture = std::make_shared<THPreViewInfoObj>();
    picture->setImgeUrlStr(urls[i]);
    cell->setImgInfo(picture);
    cell->setTag(300 + static_cast<int>(i));
    cells.push_back(cell);
  }
  for (auto& cell : cells) cell->asynLoadImageDatawithHeight(kCellSide, kCellSide);
  const bool shown = allShown(cells);
  const int64_t peak = peakSinceReset();
  int thumbnails = 0;
  for (const auto& cell : cells) {
    if (cell->image() && cell->image()->pixelWidth() <= 1024 && cell->image()->pixelHeight() <= 1024) ++thumbnails;
  }
  cells.clear();
  THImageCache::sharedCache()->removeAllObjects();
  platform::RunLoop::main()->drain();
  const int64_t after = heldNow();
  std::printf("RESIDENT peak %lld after %lld shown %d thumbnails %d in-flight %lld\n",
              static_cast<long long>(peak - start), static_cast<long long>(after - start), shown ? 1 : 0, thumbnails,
              static_cast<long long>(platform::DecodeBudget::bytesInFlight()));
  std::fflush(stdout);
  resources.stop();
}

// Runs this test alone in a child process of this program and reads its figures.
// What a child measured, from its line "RESIDENT peak P after A shown S thumbnails T in-flight F".
struct Measured {
  long long peak = 0, after = 0, inFlight = -1;
  int shown = 0, thumbnails = 0;
};

bool runChild(Measured& m, std::string& out) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    // The child runs this one test, whichever shard of the program runs the parent.
    if (std::strncmp(*e, "GTEST_", 6) == 0) continue;
    env.emplace_back(*e);
  }
  env.push_back(std::string(kChildVariable) + "=1");
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string filter = std::string("--gtest_filter=") + info->test_suite_name() + "." + info->name();
  std::string self = "/proc/self/exe";
  std::vector<char*> argv{self.data(), filter.data(), nullptr};
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
  pid_t child = 0;
  const int spawned = posix_spawn(&child, self.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(pipeFds[1]);
  if (spawned != 0) {
    close(pipeFds[0]);
    return false;
  }
  char buffer[4096];
  for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<size_t>(n));
  close(pipeFds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  const auto at = out.find("RESIDENT ");
  if (at == std::string::npos) return false;
  return std::sscanf(out.c_str() + at, "RESIDENT peak %lld after %lld shown %d thumbnails %d in-flight %lld", &m.peak,
                     &m.after, &m.shown, &m.thumbnails, &m.inFlight) == 5 &&
         WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(RecordCellsResident, SixteenPhotosAndSixteenWideStripsHoldTheBudgetAndGiveItBack) {
  if (std::getenv(kChildVariable)) {
    runCells();
    return;
  }
  Measured m;
  std::string out;
  ASSERT_TRUE(runChild(m, out)) << out;
  std::printf("%d cells of a 12 M-pixel progressive 4:4:4 photo and %d of a 4096 x 61 PNG (%s): peak +%lld MiB, "
              "+%lld MiB once the cells and caches are gone\n",
              kCellsEach, kCellsEach, underSanitizer() ? "bytes live" : "resident", m.peak / kMiB, m.after / kMiB);
  // glibc's allocator took the platform's settings (a sanitizer's ignores them).
  if (!underSanitizer()) {
    EXPECT_TRUE(platform::AllocatorSettings::applied());
  }
  EXPECT_EQ(m.shown, 1);
  EXPECT_EQ(m.thumbnails, 2 * kCellsEach);
  EXPECT_EQ(m.inFlight, 0);
  EXPECT_LE(m.peak, 272 * kMiB);
  EXPECT_LE(m.after, 32 * kMiB);
}

// Animated pictures (stickers of 250 frames of 250 x 250 pixels: each frame below the allocator's
// map threshold, 61 MiB together) decoded on the shared pool, each leaving the small thumbnail a
// cell keeps, made after its frames. Once the frames are gone, what they took goes back: before,
// every worker's arena kept its last animation's frames under the thumbnail above them.
void runAnimations() {
  const platform::Data sticker = platform::outside::gifOfTinyFrames(250, 250, 250);
  constexpr int kAnimations = 2 * kCellsEach;
  {
    // The pool's workers and the screen exist before the measure starts.
    std::atomic<int> warm{0};
    for (int i = 0; i < 16; ++i) platform::DispatchQueue::global()->async([&] { ++warm; });
    while (warm.load() < 16) {
      platform::RunLoop::main()->runUntil([&] { return warm.load() == 16; }, std::chrono::milliseconds(5));
    }
  }
  malloc_trim(0);
  resetPeak();
  const int64_t start = heldNow();
  std::mutex mutex;
  std::vector<std::shared_ptr<platform::Image>> thumbnails;
  std::atomic<int> done{0}, framesSeen{0};
  for (int i = 0; i < kAnimations; ++i) {
    platform::DispatchQueue::global()->async([&] {
      std::shared_ptr<platform::Image> thumbnail;
      if (auto source = platform::ImageSource::createWithData(sticker)) {
        std::vector<std::shared_ptr<platform::Image>> frames;
        for (size_t f = 0; f < source->count(); ++f) frames.push_back(source->imageAtIndex(f));
        if (frames.size() == 250) ++framesSeen;
        thumbnail = SNSBitmapDataUtil::thumbnailFromImage(frames.front(), {78, 78}, SNSBitmapDataUtil::kThumbnailModeFill);
      }
      {
        std::lock_guard<std::mutex> lock(mutex);
        thumbnails.push_back(std::move(thumbnail));
      }
      ++done;
    });
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(4);
  while (done.load() < kAnimations && std::chrono::steady_clock::now() < deadline) {
    platform::RunLoop::main()->runUntil([&] { return done.load() == kAnimations; }, std::chrono::milliseconds(5));
  }
  const int64_t peak = peakSinceReset();
  int made = 0;
  for (const auto& t : thumbnails) made += t && t->pixelWidth() == 156 ? 1 : 0;
  const int64_t after = heldNow();
  std::printf("RESIDENT peak %lld after %lld shown %d thumbnails %d in-flight %lld\n",
              static_cast<long long>(peak - start), static_cast<long long>(after - start),
              framesSeen.load() == kAnimations ? 1 : 0, made,
              static_cast<long long>(platform::DecodeBudget::bytesInFlight()));
  std::fflush(stdout);
}

TEST(RecordCellsResident, AnimationFramesGoBackOnceGoneWhateverWasMadeAfterThem) {
  if (std::getenv(kChildVariable)) {
    runAnimations();
    return;
  }
  Measured m;
  std::string out;
  ASSERT_TRUE(runChild(m, out)) << out;
  std::printf("%d animations of 250 frames of 250 x 250 pixels on the pool (%s): peak +%lld MiB, +%lld MiB with "
              "their thumbnails kept\n",
              2 * kCellsEach, underSanitizer() ? "bytes live" : "resident", m.peak / kMiB, m.after / kMiB);
  EXPECT_EQ(m.shown, 1);
  EXPECT_EQ(m.thumbnails, 2 * kCellsEach);
  EXPECT_EQ(m.inFlight, 0);
  EXPECT_LE(m.after, 32 * kMiB);
}

}  // namespace
