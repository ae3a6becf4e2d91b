// The shared album with 5,000 photos in the couple's store: every stored photo read and the grid
// reloaded (the album screen's showStoredPhotos, with the visible rows laid out), and a further
// page of 20 saved into that store, each against one 16 ms frame; and the previewer opened at
// photo 2,500 of 5,000, after which only three pages hold pictures (counter "decoded_pages").
// The photos' addresses are not http, so no picture is downloaded: the grid's own work is timed.
//
//   bench_photos_album

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "SNSLib/CoreData/SNSCoreData.h"
#include "app/loverecords/THLoveRecordsModule.h"
#include "app/photos/album/THAlbumDataBase.h"
#include "app/photos/album/THAlbumService.h"
#include "app/photos/albumscreen/THAlbumMainViewContorller.h"
#include "app/photos/viewer/THShowImageViewViewController.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/Value.h"

namespace {

// The store is filled in pages of 1000, so this must be a multiple of 1000 for exactly this many
// photos to be saved.
constexpr int kAlbumPhotos = 5000;

platform::Value albumBenchPage(int first, int count) {
  platform::Value page = platform::Value::emptyArray();
  for (int i = first; i < first + count; ++i) {
    platform::Value photo = platform::Value::emptyDictionary();
    photo.set("url", "bench://album/" + std::to_string(i) + "_");
    photo.set("desc", "照片 " + std::to_string(i));
    photo.set("uploadtime", static_cast<int64_t>(1700000000 + i));
    photo.set("lloc", static_cast<int64_t>(100000 + i));
    page.push(std::move(photo));
  }
  return page;
}

bool albumBenchStore() {
  // Runs once per process: the directory is wiped and recreated, so every run starts from an empty
  // store.
  static const bool ready = [] {
    auto root = std::filesystem::temp_directory_path() / "bench_photos_album";
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root);
    platform::Sandbox::setRoot(root.string());
    platform::setLogLevel(platform::LogLevel::Error);
    THAlbumDataBase::registerModel();
    THLoveRecordsModule::install();
    SNSCoreData::setDataModelName(SNSCoreData::kAppModelName);
    // The benchmarks that need the store skip with an error when this returns false.
    if (!SNSCoreData::sharedCoreData()->setSQLiteFileName("Twynhome_10001_10002.sqlite")) return false;
    for (int first = 0; first < kAlbumPhotos; first += 1000) {
      THAlbumService::saveNewPhotoList(albumBenchPage(first, 1000), std::string("album-10001"));
    }
    // Only an exact count counts as ready, so a lost or duplicated page makes every dependent
    // benchmark skip.
    return THAlbumDataBase::sharedDataBase().allPhotos()->size() == kAlbumPhotos;
  }();
  return ready;
}

void AllPhotosAndGridReload5000(benchmark::State& state) {
  // SkipWithError returns void, so returning it ends the benchmark at once.
  if (!albumBenchStore()) return state.SkipWithError("no store");
  auto screen = std::make_shared<THAlbumMainViewContorller>();
  // The view is loaded once, before timing, so each iteration measures only the reload and the
  // layout.
  screen->view();
  for (auto _ : state) {
    screen->showStoredPhotos();
    screen->tableView()->layoutIfNeeded();
    benchmark::DoNotOptimize(screen->photos().data());
  }
  // Checked after the loop so the check itself is not timed.
  if (screen->photos().size() != kAlbumPhotos) state.SkipWithError("not every photo shown");
}

void SavePageOf20Into5000(benchmark::State& state) {
  if (!albumBenchStore()) return state.SkipWithError("no store");
  // Numbering starts past the stored photos, so every saved page is new, and the store grows by 20
  // each iteration.
  int next = kAlbumPhotos;
  for (auto _ : state) {
    // Building the page is kept out of the measured time; only the save is timed.
    state.PauseTiming();
    const platform::Value page = albumBenchPage(next, 20);
    next += 20;
    state.ResumeTiming();
    THAlbumService::saveNewPhotoList(page, std::string("album-10001"));
  }
}

void PreviewerOpenedAt2500Of5000(benchmark::State& state) {
  // The 5000-entry list is built once; each iteration reuses it.
  platform::Value list = platform::Value::emptyArray();
  for (int i = 0; i < kAlbumPhotos; ++i) {
    auto info = std::make_shared<THPreViewInfoObj>();
    info->setImgeUrlStr("bench://album/" + std::to_string(i) + "_800");
    info->setSmallImgUrlStr("bench://album/" + std::to_string(i) + "_200");
    list.push(platform::Value(std::shared_ptr<platform::ValueObject>(info)));
  }
  platform::Value object = platform::Value::emptyDictionary();
  object.set("ImgsArray", list);
  object.set("CurrentIndex", 2500);
  int64_t holding = 0;
  // Each iteration opens a fresh screen, so the counter reports the pages of the last opening.
  for (auto _ : state) {
    auto screen = std::make_shared<THShowImageViewViewController>();
    screen->view();
    screen->launchWithObject(object);
    holding = 0;
    // Counts the previewer's pages that currently hold an image view.
    for (const auto& page : screen->preViewsArray()) holding += page->imgView() ? 1 : 0;
    benchmark::DoNotOptimize(holding);
  }
  state.counters["decoded_pages"] = static_cast<double>(holding);
}

}  // namespace

BENCHMARK(AllPhotosAndGridReload5000)->Unit(benchmark::kMillisecond);
BENCHMARK(SavePageOf20Into5000)->Unit(benchmark::kMillisecond);
BENCHMARK(PreviewerOpenedAt2500Of5000)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
