// Each filter of the group and the beauty engine (white 50, smooth 50) on a 2048 × 1536 picture,
// each beside an OpenCV counterpart: the same pixel steps written as plain OpenCV calls (cv::LUT
// for curve and tone tables, cv::cvtColor, cv::bitwise_not, cv::blur, and OpenCV arithmetic for
// the HDR mix, the blends and the beauty mask). Art is decoded before timing for both sides'
// counterpart; the OpenCV side still resizes it to the picture on every run, as drawing does.
//
//   bench_photos --benchmark_filter=Lomo

#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/photos/imaging/ImageBeautifyManager.h"
#include "app/photos/imaging/ImageFilter.h"
#include "app/photos/imaging/PixelOps.h"
#include "platform/foundation/Sandbox.h"
#include "platform/graphics/GraphicsSettings.h"
#include "bench/photos/FilterCounterparts.h"

namespace {

using namespace filtercounterparts;

constexpr int kW = 2048, kH = 1536;

photos::ImagePtr photo() {
  static photos::ImagePtr picture = [] {
    platform::Data px(static_cast<size_t>(kW) * kH * 4);
    cv::RNG rng(5);
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        uint8_t* p = &px[(static_cast<size_t>(y) * kW + x) * 4];
        p[0] = static_cast<uint8_t>(x * 255 / kW);
        p[1] = static_cast<uint8_t>(y * 255 / kH);
        p[2] = static_cast<uint8_t>(rng.uniform(0, 256));
        p[3] = 255;
      }
    return platform::Image::imageWithPixels(kW, kH, std::move(px));
  }();
  return picture;
}

cv::Mat photoMat() {
  auto p = photo();
  return cv::Mat(kH, kW, CV_8UC4, const_cast<uint8_t*>(p->pixels().data()));
}

void runOurs(benchmark::State& state, int index) {
  useArt();
  auto& manager = photos::ImageFilterManager::instance();
  manager.switchFilter(0);
  auto picture = photo();
  for (auto _ : state) benchmark::DoNotOptimize(manager.createImage(picture, index));
}

void runOpenCv(benchmark::State& state, const Counterpart& steps) {
  cv::Mat source = photoMat();
  for (auto _ : state) {
    cv::Mat canvas = source.clone();  // the source drawn into the context
    steps(canvas);
    cv::Mat result = canvas.clone();  // the context's contents as the result
    benchmark::DoNotOptimize(result.data);
  }
}

void beautyOurs(benchmark::State& state) {
  auto picture = photo();
  for (auto _ : state)
    benchmark::DoNotOptimize(photos::ImageBeautifyManager::sharedManager().beautifyImage(picture, 50, 50));
}

void beautyOpenCv(benchmark::State& state) {
  cv::Mat source = photoMat();
  for (auto _ : state) {
    cv::Mat result = beautyCounterpart(source);
    benchmark::DoNotOptimize(result.data);
  }
}

int registerAll() {
  for (const auto& e : entries()) {
    const int index = e.index;
    benchmark::RegisterBenchmark((std::string("Filter/") + e.name + "/ours").c_str(),
                                 [index](benchmark::State& s) { runOurs(s, index); })
        ->Unit(benchmark::kMillisecond);
    auto steps = e.steps;
    benchmark::RegisterBenchmark((std::string("Filter/") + e.name + "/opencv").c_str(),
                                 [steps](benchmark::State& s) { runOpenCv(s, steps); })
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::RegisterBenchmark("Beauty/white50_smooth50/ours", beautyOurs)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("Beauty/white50_smooth50/opencv", beautyOpenCv)->Unit(benchmark::kMillisecond);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  cv::setNumThreads(1);  // both sides single-threaded
  registerAll();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
