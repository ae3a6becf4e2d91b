// The filter screen's composition on a 12-megapixel picture (4000 × 3000): for each filter of the
// group, the filter, the picture stretched over the DIY canvas (640 × 854 pixels at scale 2), the
// frame's bands and decorations, and a quarter turn of the result; and the beauty engine (white 50,
// smooth 50). Each beside the same work as plain OpenCV calls: the filter's counterpart
// (FilterCounterparts.h), cv::resize, band fills, the decorations mixed in by their alpha, and
// cv::rotate. The main thread's own part of a rendering (taking the selection and installing the
// picture) is timed on its own. After the runs each pair's ratio is printed as
// "name: ratio (target 2)". A 16-megapixel photo, over the filters' bound, is timed through the
// twelve filters, through its first rendering (the original) on either canvas, and through a
// switch on its own canvas (back to the original, to a filter, to the first filter).
//
//   bench_photos_filter_screen --benchmark_filter=Lomo

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <numbers>
#include <string>

#include "app/photos/filter/FilterViewController.h"
#include "app/photos/imaging/BoundedPhoto.h"
#include "app/photos/imaging/ImageBeautifyManager.h"
#include "app/photos/imaging/ImageFilter.h"
#include "bench/photos/FilterCounterparts.h"
#include "platform/graphics/GraphicsSettings.h"
#include "platform/graphics/Image.h"
#include "platform/ui/ImageView.h"

namespace {

using namespace filtercounterparts;

constexpr int kW = 4000, kH = 3000;
constexpr int kCanvasW = 640, kCanvasH = 854;
constexpr int kDiyFrame = 0;

std::shared_ptr<platform::Image> screenBenchPhoto() {
  static std::shared_ptr<platform::Image> picture = [] {
    platform::Data px(static_cast<size_t>(kW) * kH * 4);
    cv::RNG rng(11);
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

THFilterComposition screenBenchComposition(int filter) {
  THFilterComposition c;
  c.image = screenBenchPhoto();
  c.filterIndex = filter;
  c.diyIndex = kDiyFrame;
  c.ifHaveDiy = true;
  c.screenScale = 2;
  static const auto frames = THSelectObj::readList(THSelectObj::kDiyList);
  c.diyItems = frames;
  return c;
}

void screenOurs(benchmark::State& state, int filter) {
  useArt();
  photos::ImageFilterManager::instance().switchFilter(0);
  const auto composition = screenBenchComposition(filter);
  const auto quarter = platform::AffineTransform::rotation(std::numbers::pi / 2);
  for (auto _ : state) {
    auto composed = FilterViewController::addDiyAndFilterResourceToOriginImage(composition);
    auto turned = FilterViewController::getRotateImage(composed, quarter);
    if (!turned || turned->pixelWidth() != kCanvasH) state.SkipWithError("unexpected result");
    benchmark::DoNotOptimize(turned);
  }
}

// The frame's art as RGBA, premultiplied, decoded once.
cv::Mat screenBenchArt(const std::string& name) {
  cv::Mat m = art(name);
  cv::Mat out;
  m.convertTo(out, CV_32FC4, 1.0 / 255);
  std::vector<cv::Mat> ch;
  cv::split(out, ch);
  for (int i = 0; i < 3; ++i) ch[i] = ch[i].mul(ch[3]);
  cv::merge(ch, out);
  out.convertTo(m, CV_8UC4, 255);
  return m;
}

// A premultiplied decoration over the canvas at (x, y): out = top + canvas × (1 − top alpha).
void screenBenchOver(cv::Mat& canvas, const cv::Mat& top, int x, int y) {
  cv::Mat roi = canvas(cv::Rect(x, y, top.cols, top.rows));
  cv::Mat alpha, alpha4, keep;
  cv::extractChannel(top, alpha, 3);
  cv::cvtColor(alpha, alpha4, cv::COLOR_GRAY2RGBA);
  cv::bitwise_not(alpha4, alpha4);
  cv::multiply(roi, alpha4, keep, 1.0 / 255);
  cv::add(keep, top, roi);
}

void screenOpenCv(benchmark::State& state, const Counterpart& steps) {
  useArt();
  const auto frames = THSelectObj::readList(THSelectObj::kDiyList);
  const auto frame = (*frames)[kDiyFrame];
  const cv::Mat top = screenBenchArt(*frame->topImage()), bottom = screenBenchArt(*frame->bottomImage());
  const auto band = frame->bandColor();
  const cv::Scalar bandColour(band.red * 255, band.green * 255, band.blue * 255, 255);
  auto photo = screenBenchPhoto();
  cv::Mat source(kH, kW, CV_8UC4, const_cast<uint8_t*>(photo->pixels().data()));
  for (auto _ : state) {
    cv::Mat filtered = source.clone();
    if (steps) steps(filtered);
    cv::Mat canvas, turned;
    cv::resize(filtered, canvas, cv::Size(kCanvasW, kCanvasH), 0, 0, cv::INTER_AREA);
    canvas(cv::Rect(0, 0, 20, kCanvasH)).setTo(bandColour);
    canvas(cv::Rect(kCanvasW - 20, 0, 20, kCanvasH)).setTo(bandColour);
    canvas(cv::Rect(0, 0, kCanvasW, 20)).setTo(bandColour);
    canvas(cv::Rect(0, kCanvasH - 62, kCanvasW, 62)).setTo(bandColour);
    screenBenchOver(canvas, top, 0, 0);
    screenBenchOver(canvas, bottom, 0, kCanvasH - bottom.rows);
    cv::rotate(canvas, turned, cv::ROTATE_90_CLOCKWISE);
    benchmark::DoNotOptimize(turned.data);
  }
}

void screenBeautyOurs(benchmark::State& state) {
  auto picture = screenBenchPhoto();
  for (auto _ : state)
    benchmark::DoNotOptimize(photos::ImageBeautifyManager::sharedManager().beautifyImage(picture, 50, 50));
}

void screenBeautyOpenCv(benchmark::State& state) {
  auto photo = screenBenchPhoto();
  cv::Mat source(kH, kW, CV_8UC4, const_cast<uint8_t*>(photo->pixels().data()));
  for (auto _ : state) {
    cv::Mat result = beautyCounterpart(source);
    benchmark::DoNotOptimize(result.data);
  }
}

// What a rendering asks of the main thread: the copy of the selection and the picture it works
// on, and putting the composed picture on screen.
void screenMainThread(benchmark::State& state) {
  useArt();
  const auto composition = screenBenchComposition(1);
  auto composed = platform::Image::imageWithPixels(kCanvasW, kCanvasH,
                                                   platform::Data(static_cast<size_t>(kCanvasW) * kCanvasH * 4));
  auto view = std::make_shared<platform::ImageView>(platform::Rect(0, 0, 320, 427));
  for (auto _ : state) {
    THFilterComposition copy = composition;
    benchmark::DoNotOptimize(copy);
    view->setImage(composed);
    view->setImage(nullptr);
  }
}

// A 16-megapixel photo (4608 × 3456, over the filters' bound) as stored.
std::shared_ptr<platform::Image> screenLargePhoto() {
  constexpr int kLargeW = 4608, kLargeH = 3456;
  static const auto stored = [] {
    platform::Data px(static_cast<size_t>(kLargeW) * kLargeH * 4);
    for (int y = 0; y < kLargeH; ++y)
      for (int x = 0; x < kLargeW; ++x) {
        uint8_t* p = &px[(static_cast<size_t>(y) * kLargeW + x) * 4];
        p[0] = static_cast<uint8_t>(x * 255 / kLargeW), p[1] = static_cast<uint8_t>(y * 255 / kLargeH);
        p[2] = static_cast<uint8_t>((x * 7 + y * 13) & 255), p[3] = 255;
      }
    return platform::Image::imageWithPixels(kLargeW, kLargeH, std::move(px));
  }();
  return stored;
}

// The screen's twelve filters on the 16-megapixel photo, stored upright (EXIF 1) or a quarter turn
// (EXIF 6): with the screen's photo reduced once for all its renderings (as the screen does), or
// reduced again by each rendering.
void screenTwelveFilters(benchmark::State& state) {
  useArt();
  photos::ImageFilterManager::instance().switchFilter(0);
  const auto orientation = state.range(0) == 6 ? platform::ImageOrientation::Right : platform::ImageOrientation::Up;
  const auto photo = platform::Image::imageWithImage(*screenLargePhoto(), 1, orientation);
  const bool once = state.range(1) != 0;
  for (auto _ : state) {
    auto bounded = once ? std::make_shared<photos::BoundedPhoto>() : nullptr;
    for (int filter = 0; filter < 12; ++filter) {
      THFilterComposition c = screenBenchComposition(filter);
      c.image = photo;
      c.bounded = bounded;
      benchmark::DoNotOptimize(FilterViewController::addDiyAndFilterResourceToOriginImage(c));
    }
  }
}

// A screen's first rendering of the 16-megapixel photo: the original, on the DIY canvas (1) or on
// the photo's own canvas in plain mode (0), stored upright (EXIF 1) or a quarter turn (EXIF 6).
void screenOriginOverTheBound(benchmark::State& state) {
  useArt();
  photos::ImageFilterManager::instance().switchFilter(0);
  const auto orientation = state.range(0) == 6 ? platform::ImageOrientation::Right : platform::ImageOrientation::Up;
  const auto photo = platform::Image::imageWithImage(*screenLargePhoto(), 1, orientation);
  for (auto _ : state) {
    THFilterComposition c = screenBenchComposition(0);
    c.image = photo;
    c.bounded = std::make_shared<photos::BoundedPhoto>();
    if (state.range(1) == 0) {
      c.ifHaveDiy = false;
      c.shownSize = photo->size();
    }
    benchmark::DoNotOptimize(FilterViewController::addDiyAndFilterResourceToOriginImage(c));
  }
}

// A switch on the screen of the 16-megapixel photo in plain mode (the compose strip's), stored
// upright (EXIF 1) or a quarter turn (EXIF 6): back to the original (0) or to a filter (3), with
// the screen's reduced copy already made by an earlier filter; or the first filter (-3), whose
// rendering makes that copy.
void screenSwitchOverTheBound(benchmark::State& state) {
  useArt();
  photos::ImageFilterManager::instance().switchFilter(0);
  const auto orientation = state.range(0) == 6 ? platform::ImageOrientation::Right : platform::ImageOrientation::Up;
  const auto photo = platform::Image::imageWithImage(*screenLargePhoto(), 1, orientation);
  const int step = static_cast<int>(state.range(1));
  auto warm = std::make_shared<photos::BoundedPhoto>();
  benchmark::DoNotOptimize(warm->within(photo));
  for (auto _ : state) {
    THFilterComposition c = screenBenchComposition(step < 0 ? -step : step);
    c.image = photo;
    c.bounded = step < 0 ? std::make_shared<photos::BoundedPhoto>() : warm;
    c.ifHaveDiy = false;
    c.shownSize = photo->size();
    benchmark::DoNotOptimize(FilterViewController::addDiyAndFilterResourceToOriginImage(c));
  }
}

struct ScreenBenchReporter : benchmark::ConsoleReporter {
  std::map<std::string, double> times;
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const auto& r : runs) times[r.benchmark_name()] = r.GetAdjustedRealTime();
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    for (const auto& [name, ours] : times) {
      const auto at = name.rfind("/ours");
      if (at == std::string::npos) continue;
      auto other = times.find(name.substr(0, at) + "/opencv");
      if (other != times.end() && other->second > 0)
        std::printf("%s: %.2f (target 2)\n", name.substr(0, at).c_str(), ours / other->second);
    }
  }
};

int screenBenchRegister() {
  benchmark::RegisterBenchmark("Screen/Origin/ours", [](benchmark::State& s) { screenOurs(s, 0); })
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("Screen/Origin/opencv", [](benchmark::State& s) { screenOpenCv(s, nullptr); })
      ->Unit(benchmark::kMillisecond);
  for (const auto& e : entries()) {
    const int index = e.index;
    benchmark::RegisterBenchmark((std::string("Screen/") + e.name + "/ours").c_str(),
                                 [index](benchmark::State& s) { screenOurs(s, index); })
        ->Unit(benchmark::kMillisecond);
    auto steps = e.steps;
    benchmark::RegisterBenchmark((std::string("Screen/") + e.name + "/opencv").c_str(),
                                 [steps](benchmark::State& s) { screenOpenCv(s, steps); })
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::RegisterBenchmark("Beauty12MP/ours", screenBeautyOurs)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("Beauty12MP/opencv", screenBeautyOpenCv)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("MainThread/snapshot_and_install", screenMainThread)->Unit(benchmark::kMicrosecond);
  // Arguments: EXIF orientation, reduced once for the screen (1) or by each rendering (0).
  benchmark::RegisterBenchmark("TwelveFilters16MP", screenTwelveFilters)
      ->ArgsProduct({{1, 6}, {1, 0}})
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime()
      ->Iterations(1);
  // Arguments: EXIF orientation, DIY canvas (1) or the photo's own (0).
  benchmark::RegisterBenchmark("Origin16MP", screenOriginOverTheBound)
      ->ArgsProduct({{1, 6}, {1, 0}})
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  // Arguments: EXIF orientation, the switch (0 back to the original, 3 a filter, -3 the first filter).
  benchmark::RegisterBenchmark("Switch16MP", screenSwitchOverTheBound)
      ->ArgsProduct({{1, 6}, {0, 3, -3}})
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  cv::setNumThreads(1);  // both sides single-threaded
  platform::GraphicsSettings::setScreenScale(2);
  screenBenchRegister();
  benchmark::Initialize(&argc, argv);
  ScreenBenchReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
