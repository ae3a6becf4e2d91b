// The multi-photo picker's files: after done it writes each picked photo (fitted to 800 × 800
// points, 1600 × 1200 pixels at the screen scale of 2) as a JPEG file, one after another, on a
// background queue. A record is stored only once its photo files are on disk, so a send tapped
// right after done waits at most this long: one photo, and all nine a use can pick.
//
//   bench_photos_picker_files

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/photos/files/THImageLocalFileManager.h"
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

}  // namespace

BENCHMARK(BM_PickedPhotoFilesWritten)->Arg(1)->Arg(9)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
