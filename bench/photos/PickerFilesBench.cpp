// The multi-photo picker's files: after done it writes each picked photo (fitted to 800 × 800
// points, 1600 × 1200 pixels at the screen scale of 2) as a JPEG file, one after another, on a
// background queue. A record is stored only once its photo files are on disk, so a send tapped
// right after done waits at most this long: one photo, and all nine a use can pick.
// The send as the user meets it: nine 12-megapixel photos fitted as the picker fits them, then done
// (announced, written on the background queue) and send at once, waiting on the main loop for
// whenWritten's news while the strip deletes a tenth photo still being written; "wait_ms" is the
// time from the send until its callback ran on the main loop, "longest_turn_ms" the main loop's
// longest turn meanwhile.
//
//   bench_photos_picker_files

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "app/photos/files/THImageLocalFileManager.h"
#include "app/photos/clip/ResizeCategory.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Sandbox.h"
#include "platform/graphics/Image.h"

namespace {

constexpr int kW = 1600, kH = 1200;

std::shared_ptr<platform::Image> pickerFilesBenchPhoto(int k) {
  platform::Data px(static_cast<size_t>(kW) * kH * 4);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      uint8_t* p = &px[(static_cast<size_t>(y) * kW + x) * 4];
      p[0] = static_cast<uint8_t>(x * 255 / kW + k * 20);
      p[1] = static_cast<uint8_t>(y * 255 / kH);
      p[2] = static_cast<uint8_t>((x * 7 + y * 13) & 0xff);
      p[3] = 255;
    }
  return platform::Image::imageWithPixels(kW, kH, std::move(px), 2);
}

void BM_PickedPhotoFilesWritten(benchmark::State& state) {
  static const bool ready = [] {
    auto root = std::filesystem::temp_directory_path() / ("twyn-bench-picker-" + std::to_string(getpid()));
    std::filesystem::create_directories(root);
    return platform::Sandbox::setRoot(root.string());
  }();
  if (!ready) {
    state.SkipWithError("no sandbox");
    return;
  }
  const int count = static_cast<int>(state.range(0));
  std::vector<std::shared_ptr<platform::Image>> photos;
  for (int k = 0; k < count; ++k) photos.push_back(pickerFilesBenchPhoto(k));
  auto& files = THImageLocalFileManager::shareImageFileManager();
  int run = 0;
  for (auto _ : state) {
    std::vector<std::string> paths;
    for (int k = 0; k < count; ++k) {
      paths.push_back(*files.filePathForPath("bench-" + std::to_string(run) + "-" + std::to_string(k)));
      files.announceWrite(paths.back());
    }
    for (int k = 0; k < count; ++k) benchmark::DoNotOptimize(files.writeAnnouncedImage(photos[k], paths[k]));
    state.PauseTiming();
    for (const auto& path : paths) files.deleteImageByPath(path);
    ++run;
    state.ResumeTiming();
  }
}

// A 12-megapixel camera photo (4032 x 3024) with a gradient and some texture.
std::shared_ptr<platform::Image> pickerFilesBenchCamera(int k) {
  constexpr int w = 4032, h = 3024;
  platform::Data px(static_cast<size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = &px[(static_cast<size_t>(y) * w + x) * 4];
      p[0] = static_cast<uint8_t>(x * 255 / w + k * 20);
      p[1] = static_cast<uint8_t>(y * 255 / h);
      p[2] = static_cast<uint8_t>((x * 7 + y * 13 + k) & 0xff);
      p[3] = 255;
    }
  return platform::Image::imageWithPixels(w, h, std::move(px), 1);
}

void BM_SendRightAfterNineTwelveMegapixelPhotos(benchmark::State& state) {
  static const bool ready = [] {
    auto root = std::filesystem::temp_directory_path() / ("twyn-bench-picker-send-" + std::to_string(getpid()));
    std::filesystem::create_directories(root);
    return platform::Sandbox::setRoot(root.string());
  }();
  if (!ready) {
    state.SkipWithError("no sandbox");
    return;
  }
  auto loop = platform::RunLoop::main();
  // The picker fits each pick to 800 x 800 points before done (not part of the send's wait).
  std::vector<std::shared_ptr<platform::Image>> fitted;
  for (int k = 0; k < 10; ++k) {
    fitted.push_back(ResizeCategory::correctImge(*pickerFilesBenchCamera(k), platform::Size{800, 800}));
  }
  state.counters["fitted_w"] = fitted[0]->pixelWidth();
  auto& files = THImageLocalFileManager::shareImageFileManager();
  using Clock = std::chrono::steady_clock;
  int run = 0;
  double longestTurn = 0, waitSum = 0, waitMax = 0;
  for (auto _ : state) {
    std::vector<std::string> paths;
    for (int k = 0; k < 10; ++k) {
      paths.push_back(*files.filePathForPath("send-" + std::to_string(run) + "-" + std::to_string(k)));
      files.announceWrite(paths.back());
    }
    // Done: the picker's writes go to the background queue, one after another.
    auto images = fitted;
    auto written = paths;
    platform::DispatchQueue::global()->async([images, written] {
      auto& files = THImageLocalFileManager::shareImageFileManager();
      for (size_t k = 0; k < images.size(); ++k) files.writeAnnouncedImage(images[k], written[k]);
    });
    // Send at once for the first nine; the tenth is taken out of the strip meanwhile.
    const auto sent = Clock::now();
    bool stored = false;
    Clock::time_point heard;
    std::vector<std::string> nine(paths.begin(), paths.begin() + 9);
    files.whenWritten(nine, [&] {
      heard = Clock::now();
      stored = true;
    });
    loop->post([&files, tenth = paths[9]] { files.deleteImageByPath(tenth); });
    while (!stored) {
      const auto t = Clock::now();
      loop->runOnce(std::chrono::milliseconds(1));
      longestTurn = std::max(longestTurn, std::chrono::duration<double, std::milli>(Clock::now() - t).count());
    }
    const double wait = std::chrono::duration<double, std::milli>(heard - sent).count();
    waitSum += wait;
    waitMax = std::max(waitMax, wait);
    state.PauseTiming();
    // The tenth's writer may still be at work: let it end before the files go.
    loop->runUntil([&] { return !files.isBeingWritten(paths); }, std::chrono::seconds(10));
    for (const auto& path : paths) files.deleteImageByPath(path);
    ++run;
    state.ResumeTiming();
  }
  state.counters["wait_ms"] = waitSum / std::max(run, 1);
  state.counters["wait_max_ms"] = waitMax;
  state.counters["longest_turn_ms"] = longestTurn;
}

// The picker's fitting of one 12-megapixel pick (before done, on the background queue).
void BM_PickerFitsOneTwelveMegapixelPhoto(benchmark::State& state) {
  auto camera = pickerFilesBenchCamera(0);
  for (auto _ : state) benchmark::DoNotOptimize(ResizeCategory::correctImge(*camera, platform::Size{800, 800}));
}

}  // namespace

BENCHMARK(BM_SendRightAfterNineTwelveMegapixelPhotos)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(8);
BENCHMARK(BM_PickerFitsOneTwelveMegapixelPhoto)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PickedPhotoFilesWritten)->Arg(1)->Arg(9)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
