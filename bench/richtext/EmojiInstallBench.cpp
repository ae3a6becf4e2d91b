// Installing an emoji package: an archive of 200 pictures (about 5 MiB, stored as downloaded
// pictures are: already compressed) already in the resource cache is installed through the
// download manager (the package and its emoji prepared on the main thread, the archive written,
// unpacked and every picture moved on the installation queue), against a bare
// platform::ZipArchive extraction of the same archive. The target: the install at most 1.5 times
// the bare extraction, and no single hold of the main thread (the preparation, the completion)
// longer than one 16 ms frame; "main_hold_max" reports the longest.
#include <benchmark/benchmark.h>
#include <zip.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "SNSLib/CoreData/SNSCoreData.h"
#include "SNSLib/Resource/SLResourceManager.h"
#include "app/richtext/emoji/THEmojiDataBase.h"
#include "app/richtext/emoji/THEmojiDownloadManager.h"
#include "app/richtext/emoji/THEmojiModule.h"
#include "KynSDK/KSLogger/KynLogger.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/ZipArchive.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kPictures = 200;
constexpr size_t kPictureBytes = 26 * 1024;
constexpr const char* kArchiveUrl = "http://emoji.example/bench/package.zip";

// Mean milliseconds of the last run of each benchmark, and the longest main-thread hold.
double gBareMs = 0, gInstallMs = 0, gHoldMs = 0;

std::string emojiBenchArchive() {
  static const std::string path = [] {
    const std::string p = platform::Sandbox::tmpPath() + "/bench-package.zip";
    fs::create_directories(platform::Sandbox::tmpPath());
    zipFile zip = zipOpen64(p.c_str(), APPEND_STATUS_CREATE);
    std::mt19937 random(54);
    std::string body(kPictureBytes, '\0');
    for (int i = 1; i <= kPictures; ++i) {
      for (auto& c : body) c = static_cast<char>(random());
      const std::string name = "e" + std::to_string(i) + ".png";
      zip_fileinfo info{};
      info.external_fa = 0100644u << 16;
      zipOpenNewFileInZip4_64(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, 0, 0, 0, -MAX_WBITS, 8,
                              Z_DEFAULT_STRATEGY, nullptr, 0, 0x031e, 0, 0);
      zipWriteInFileInZip(zip, body.data(), static_cast<unsigned>(body.size()));
      zipCloseFileInZip(zip);
    }
    zipClose(zip, nullptr);
    return p;
  }();
  return path;
}

platform::Value emojiBenchConfig() {
  platform::Value items = platform::Value::emptyArray();
  for (int i = 1; i <= kPictures; ++i) {
    platform::Value item = platform::Value::emptyDictionary();
    item.set("id", i);
    item.set("itemtype", 1);
    item.set("png2x", "e" + std::to_string(i) + ".png");
    item.set("png2xurl", "http://emoji.example/bench/items/e" + std::to_string(i) + ".png");
    items.push(item);
  }
  platform::Value config = platform::Value::emptyDictionary();
  config.set("code", 0);
  config.set("pkgurl", kArchiveUrl);
  config.set("itemarr", items);
  return config;
}

void BM_BareExtraction(benchmark::State& state) {
  const std::string archive = emojiBenchArchive();
  const std::string folder = platform::Sandbox::tmpPath() + "/bare";
  double total = 0;
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(folder);
    state.ResumeTiming();
    const auto start = Clock::now();
    if (platform::ZipArchive::extract(archive, folder) != platform::ZipError::kNone) state.SkipWithError("extract");
    total += std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  }
  gBareMs = total / static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(fs::file_size(archive)));
}
BENCHMARK(BM_BareExtraction)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_InstallPackage(benchmark::State& state) {
  const std::string archive = emojiBenchArchive();
  const auto bytes = platform::FileManager::contentsAtPath(archive);
  const platform::Value config = emojiBenchConfig();
  auto loop = platform::RunLoop::main();
  double longestHold = 0, total = 0;
  int64_t n = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // A fresh store and cache each time; the archive already downloaded.
    auto db = THEmojiDataBase::sharedDataBase();
    for (const auto& c : db->allEmojiCollectionData()) db->removeEmojiCollectionData(c);
    db->save();
    fs::remove_all(platform::Sandbox::cachesPath());
    fs::create_directories(platform::Sandbox::cachesPath());
    SLResourceManager::sharedManager()->cacheData(*bytes, kArchiveUrl);
    auto package = std::make_shared<THEmojiPackage>();
    package->identifier = std::to_string(++n);
    bool done = false;
    auto token = platform::NotificationCenter::defaultCenter().addObserverForName(
        THEmojiDownloadManager::kCompleteNotification, platform::Value(),
        [&](const platform::Notification&) { done = true; });
    auto errors = platform::NotificationCenter::defaultCenter().addObserverForName(
        THEmojiDownloadManager::kErrorNotification, platform::Value(),
        [&](const platform::Notification&) { done = true; });
    state.ResumeTiming();

    // The main thread's part: the cached archive answers at once and the package is prepared.
    const auto start = Clock::now();
    const auto begin = start;
    THEmojiDownloadManager::sharedManager()->downloadEmojiPackageWithUrl(kArchiveUrl, package, config);
    longestHold = std::max(longestHold, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    // The rest runs on the installation queue; each main-thread task it causes is timed by the loop.
    while (!done) {
      const auto slice = Clock::now();
      loop->runUntil([&] { return done; }, std::chrono::milliseconds(1));
      if (done)
        longestHold = std::max(longestHold, std::chrono::duration<double, std::milli>(Clock::now() - slice).count());
    }
    total += std::chrono::duration<double, std::milli>(Clock::now() - begin).count();
    if (!THEmojiDataBase::sharedDataBase()->emojiCollectionWithIdentifier(package->identifier))
      state.SkipWithError("not installed");
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes->size()));
  state.counters["main_hold_max_ms"] = longestHold;
  gInstallMs = total / static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
  gHoldMs = longestHold;
}
BENCHMARK(BM_InstallPackage)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  std::string pattern = (fs::temp_directory_path() / "bench_richtext_emoji-XXXXXX").string();
  const std::string root = ::mkdtemp(pattern.data()) ? pattern : std::string();
  if (root.empty()) return 1;
  platform::Sandbox::setRoot(root);
  platform::RunLoop::resetMain();
  KynLogger::setConsoleEchoEnabled(false);
  THEmojiModule::install();
  SNSCoreData::setDataModelName(SNSCoreData::kAppModelName);
  if (!SNSCoreData::sharedCoreData()->setSQLiteFileName("Twynhome_1_2.sqlite")) return 1;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (gBareMs > 0 && gInstallMs > 0)
    std::printf("emoji install / bare extraction: %.2f (at most 1.5)\n", gInstallMs / gBareMs);
  if (gInstallMs > 0) std::printf("longest main-thread hold: %.1f ms (at most 16)\n", gHoldMs);
  THEmojiDownloadManager::resetForTesting();
  std::error_code ignored;
  fs::remove_all(root, ignored);
  return 0;
}
