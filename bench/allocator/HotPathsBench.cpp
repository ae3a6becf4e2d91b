// Where blocks of the same sizes are made and freed again and again, with the allocator as the
// platform library sets it in every program (nothing is set here):
//   BM_InflateSmallAnswer      a CGI answer's body: 186 bytes of gzip to 1.8 KB of JSON;
//   BM_GifDecode/250, /300     an animated picture of 64 frames of 250 x 250 (300 x 300) pixels
//                              decoded and dropped;
//   BM_StickerRowMake, _Drop   a chat row's animated sticker (64 frames of 250 x 250, from the
//                              resource cache) decoded on the main thread, and the row dropped;
//   BM_PoolAnimations          32 animations of 250 frames of 250 x 250 decoded side by side on the
//                              shared pool, each keeping a 78-point thumbnail until all are done.
// Each iteration is timed on its own, with the page faults it took; the table after the runs gives
// the median, the 10th and 90th percentiles and the faults' median.

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "SNSLib/Foundation/SNSBitmapDataUtil.h"
#include "SNSLib/Resource/SLResourceManager.h"
#include "app/chat/cells/THMessageImageView.h"
#include "platform/foundation/Compression.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Sandbox.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/ImageSource.h"
#include "platform/graphics/tests/OutsidePictures.h"
#include "platform/ui/ImageView.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Samples {
  std::vector<double> micros;
  std::vector<double> faults;
};

std::map<std::string, Samples>& samples() {
  static std::map<std::string, Samples> s;
  return s;
}

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t index = static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
  return v[std::min(index, v.size() - 1)];
}

long minorFaults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

// Times one piece of work, with the page faults the process took meanwhile.
class Timed {
 public:
  explicit Timed(Samples& into) : into_(into), faults_(minorFaults()), start_(Clock::now()) {}
  double stop() {
    const double us = std::chrono::duration<double, std::micro>(Clock::now() - start_).count();
    into_.micros.push_back(us);
    into_.faults.push_back(static_cast<double>(minorFaults() - faults_));
    return us;
  }

 private:
  Samples& into_;
  long faults_;
  Clock::time_point start_;
};

// A main-page answer's JSON: 1.8 KB that gzip makes about 186 bytes.
const platform::Data& smallAnswerGzip() {
  static const platform::Data gz = [] {
    std::string json = R"({"retcode":0,"msg":"ok","data":{"serverTime":1700000000,"items":[)";
    for (int i = 0; i < 24; ++i) {
      if (i) json += ',';
      json += R"({"id":)" + std::to_string(1000 + i) + R"(,"kind":"record","state":1,"flag":0})";
    }
    json += R"(],"more":false}})";
    return *platform::Compression::deflate(platform::dataFromString(json), platform::CompressionFormat::kGzip, 9);
  }();
  return gz;
}

void BM_InflateSmallAnswer(benchmark::State& state) {
  const platform::Data& gz = smallAnswerGzip();
  size_t out = 0;
  auto& s = samples()["inflate 186 B gzip answer"];
  for (auto _ : state) {
    Timed t(s);
    auto inflated = platform::Compression::inflate(gz);
    benchmark::DoNotOptimize(inflated);
    out = inflated ? inflated->size() : 0;
    t.stop();
  }
  state.counters["in"] = static_cast<double>(gz.size());
  state.counters["out"] = static_cast<double>(out);
}

void BM_GifDecode(benchmark::State& state) {
  const auto side = static_cast<uint32_t>(state.range(0));
  const platform::Data gif = platform::outside::gifOfTinyFrames(side, side, 64);
  auto& s = samples()["GIF 64 frames " + std::to_string(side) + "x" + std::to_string(side)];
  for (auto _ : state) {
    Timed t(s);
    auto source = platform::ImageSource::createWithData(gif);
    if (!source || source->count() != 64) {
      state.SkipWithError("the animation did not decode");
      break;
    }
    source.reset();
    t.stop();
  }
}

// The sticker in the resource cache, its row's view made (the frames decoded on the main thread).
const std::string& stickerUrl() {
  static const std::string url = [] {
    std::string u = "http://127.0.0.1:1/sticker/hot-paths.gif";
    SLResourceManager::sharedManager()->cacheData(platform::outside::gifOfTinyFrames(250, 250, 64), u);
    return u;
  }();
  return url;
}

std::shared_ptr<THMessageImageView> stickerRow() {
  auto view = std::make_shared<THMessageImageView>();
  view->setIsAnimation(true);
  view->setSize({120, 120});
  view->setImageUrl(stickerUrl());
  return view;
}

void BM_StickerRowMake(benchmark::State& state) {
  (void)stickerUrl();
  auto& s = samples()["sticker row made (main thread)"];
  for (auto _ : state) {
    Timed t(s);
    auto row = stickerRow();
    state.SetIterationTime(t.stop() / 1e6);
    if (row->imageView->animationImages().size() != 64) {
      state.SkipWithError("the sticker did not decode");
      break;
    }
    row.reset();
  }
}

void BM_StickerRowDrop(benchmark::State& state) {
  (void)stickerUrl();
  auto& s = samples()["sticker row dropped (main thread)"];
  for (auto _ : state) {
    auto row = stickerRow();
    if (row->imageView->animationImages().size() != 64) {
      state.SkipWithError("the sticker did not decode");
      break;
    }
    Timed t(s);
    row.reset();
    state.SetIterationTime(t.stop() / 1e6);
  }
}

void BM_PoolAnimations(benchmark::State& state) {
  constexpr int kAnimations = 32;
  const platform::Data sticker = platform::outside::gifOfTinyFrames(250, 250, 250);
  auto& s = samples()["32 animations of 250 frames on the pool"];
  for (auto _ : state) {
    Timed t(s);
    std::mutex mutex;
    std::vector<std::shared_ptr<platform::Image>> thumbnails;
    std::atomic<int> done{0};
    for (int i = 0; i < kAnimations; ++i) {
      platform::DispatchQueue::global()->async([&] {
        std::shared_ptr<platform::Image> thumbnail;
        if (auto source = platform::ImageSource::createWithData(sticker)) {
          std::vector<std::shared_ptr<platform::Image>> frames;
          for (size_t f = 0; f < source->count(); ++f) frames.push_back(source->imageAtIndex(f));
          thumbnail =
              SNSBitmapDataUtil::thumbnailFromImage(frames.front(), {78, 78}, SNSBitmapDataUtil::kThumbnailModeFill);
        }
        {
          std::lock_guard<std::mutex> lock(mutex);
          thumbnails.push_back(std::move(thumbnail));
        }
        ++done;
      });
    }
    while (done.load() < kAnimations) {
      platform::RunLoop::main()->runUntil([&] { return done.load() == kAnimations; }, std::chrono::milliseconds(5));
    }
    thumbnails.clear();
    t.stop();
  }
}

BENCHMARK(BM_InflateSmallAnswer);
BENCHMARK(BM_GifDecode)->Arg(250)->Arg(300)->UseRealTime();
BENCHMARK(BM_StickerRowMake)->UseManualTime();
BENCHMARK(BM_StickerRowDrop)->UseManualTime()->Iterations(3000);
BENCHMARK(BM_PoolAnimations)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(12);

class SpreadReporter : public benchmark::ConsoleReporter {
 public:
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\n%-42s %8s %12s %12s %12s %10s\n", "work (microseconds)", "samples", "median", "p10", "p90",
                "faults");
    for (const auto& [name, s] : samples()) {
      if (s.micros.empty()) continue;
      std::printf("%-42s %8zu %12.1f %12.1f %12.1f %10.0f\n", name.c_str(), s.micros.size(), percentile(s.micros, 0.5),
                  percentile(s.micros, 0.1), percentile(s.micros, 0.9), percentile(s.faults, 0.5));
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  const auto root = std::filesystem::temp_directory_path() / "bench_allocator_hot_paths";
  platform::Sandbox::setRoot(root.string());
  platform::RunLoop::resetMain();
  benchmark::Initialize(&argc, argv);
  SpreadReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  std::error_code ignored;
  std::filesystem::remove_all(root, ignored);
  std::fflush(stdout);
  std::_Exit(0);
}
