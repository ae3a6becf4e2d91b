// correctImge of a 12-megapixel photo (4000 × 3000, oriented right) into the 800 box, beside the
// same work as plain OpenCV calls: cv::resize with area averaging to the fitted pixel size, then
// cv::rotate a quarter turn clockwise. At the screen scale of 2 both make an upright 1200 × 1600
// picture (600 × 800 points). After the runs the ratio (correctImge's time over OpenCV's) is
// printed as "name: ratio (target)".
//
//   bench_photos_resize

#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdio>
#include <map>
#include <string>

#include "app/photos/clip/ResizeCategory.h"
#include "platform/graphics/GraphicsSettings.h"
#include "platform/graphics/Image.h"

namespace {

constexpr int kW = 4000, kH = 3000;

std::shared_ptr<platform::Image> resizeBenchPhoto() {
  static std::shared_ptr<platform::Image> picture = [] {
    platform::Data px(static_cast<size_t>(kW) * kH * 4);
    cv::RNG rng(7);
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        uint8_t* p = &px[(static_cast<size_t>(y) * kW + x) * 4];
        p[0] = static_cast<uint8_t>(x * 255 / kW);
        p[1] = static_cast<uint8_t>(y * 255 / kH);
        p[2] = static_cast<uint8_t>(rng.uniform(0, 256));
        p[3] = 255;
      }
    return platform::Image::imageWithPixels(kW, kH, std::move(px), 1, platform::ImageOrientation::Right);
  }();
  return picture;
}

void CorrectImge12MP(benchmark::State& state) {
  auto photo = resizeBenchPhoto();
  for (auto _ : state) {
    auto out = ResizeCategory::correctImge(*photo, platform::Size{800, 800});
    benchmark::DoNotOptimize(out);
    if (!out || out->pixelWidth() != 1200 || out->pixelHeight() != 1600) state.SkipWithError("unexpected size");
  }
}

void OpenCVResizeAreaRotate12MP(benchmark::State& state) {
  auto photo = resizeBenchPhoto();
  cv::Mat in(kH, kW, CV_8UC4, const_cast<uint8_t*>(photo->pixels().data()));
  for (auto _ : state) {
    cv::Mat small, upright;
    cv::resize(in, small, cv::Size(1600, 1200), 0, 0, cv::INTER_AREA);
    cv::rotate(small, upright, cv::ROTATE_90_CLOCKWISE);
    benchmark::DoNotOptimize(upright.data);
  }
}

const bool kResizeBenchScale = [] {
  platform::GraphicsSettings::setScreenScale(2);
  return true;
}();

}  // namespace

BENCHMARK(CorrectImge12MP)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(OpenCVResizeAreaRotate12MP)->Unit(benchmark::kMillisecond)->UseRealTime();

namespace {

// Keeps each benchmark's time per iteration and prints the ratio at the end.
class ResizeRatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const auto& run : runs) {
      if (run.error_occurred || run.iterations == 0) continue;
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "mean") continue;
      times_[run.run_name.function_name] = run.GetAdjustedRealTime();
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    auto ours = times_.find("CorrectImge12MP");
    auto cv = times_.find("OpenCVResizeAreaRotate12MP");
    if (ours != times_.end() && cv != times_.end() && cv->second > 0) {
      std::printf("\ncorrectImge over cv::resize (area) + cv::rotate, 12 MP into the 800 box: %.2f (<= 2)\n",
                  ours->second / cv->second);
    }
  }

 private:
  std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  ResizeRatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
