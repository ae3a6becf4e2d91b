// The timeline's store work against one 16 ms frame, with 2,000 records stored (two pictures on
// every tenth): a window merge of 30 new records (dropped again outside the timing), the
// boundary-second id list, and a page of 20 records before a date. Then the timeline screen with
// all 2,000 records in its list: the first measure of every row, a reload once the heights are
// kept per record, and one scrolled frame (the visible cells configured). Prints each figure
// against the frame at the end.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "SNSLib/CoreData/SNSCoreData.h"
#include "app/loverecords/THLoveRecordsModule.h"
#include "app/loverecords/cells/THLoveRecordCell.h"
#include "app/loverecords/model/THLoveRecordDataBase.h"
#include "app/loverecords/screens/THLoveRecordsController.h"
#include "app/loverecords/service/THLoveRecordService.h"
#include "app/loverecords/sync/THLoveRecordsSync.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Sandbox.h"
#include "platform/graphics/GraphicsSettings.h"

namespace {

constexpr int kStored = 2000;
constexpr int kWindow = 30;
constexpr double kFrameMs = 16.0;
constexpr double kFirstTime = 1700000000.0;

void loveRecordsBenchFill() {
  static const bool ready = [] {
    // Runs once per process through the static initializer, so every benchmark can call it and
    // only the first pays; the store lives in a folder of its own under the temp directory, named
    // by the process id, so concurrent runs do not share a database.
    auto root = std::filesystem::temp_directory_path() / ("twyn-bench-loverecords-" + std::to_string(getpid()));
    std::filesystem::create_directories(root);
    platform::Sandbox::setRoot(root.string());
    platform::setLogLevel(platform::LogLevel::Error);
    THLoveRecordsModule::install();
    SNSCoreData::setDataModelName(SNSCoreData::kAppModelName);
    // A false result here reaches the abort below, so no benchmark ever runs against an unopened
    // store.
    if (!SNSCoreData::sharedCoreData()->setSQLiteFileName("Twynhome_10001_10002.sqlite")) return false;
    // The timeline's once-per-version clearing is done before the records are stored.
    THLoveRecordsSync().clearRecordsOncePerVersion();
    auto db = THLoveRecordDataBase::sharedDataBase();
    // Record i gets server id S(100000+i), a date i minutes after kFirstTime and alternating uins;
    // the 200 records with i divisible by ten carry two images each, 400 images in all.
    for (int i = 0; i < kStored; ++i) {
      auto r = db->newLoveRecord();
      r->setRecordID("S" + std::to_string(100000 + i));
      r->setLocalId("L" + std::to_string(100000 + i));
      r->setContentInfo("我们的第" + std::to_string(i) + "篇纪录");
      r->setDate(platform::Date(kFirstTime + 60.0 * i));
      r->setUin(i % 2 ? "10001" : "10002");
      r->setIfSync(1);
      if (i % 10 == 0) {
        for (int k = 0; k < 2; ++k) {
          auto image = db->newImageInfo();
          image->setImageUrl("http://p/" + std::to_string(i) + "/" + std::to_string(k));
          image->setImageIndex(k);
          r->addContentImagesObject(image);
        }
      }
    }
    // One save for all 2,000 records; per-record saves would make the fill far slower without
    // changing what is measured.
    db->save();
    return true;
  }();
  if (!ready) std::abort();
}

// Ids and local ids carry the round, so each round's 30 entries are new to the store and are all
// inserted; for example, round 3 entry 0 is "N3-0" at kFirstTime + 120000 s, after the last stored
// record at kFirstTime + 119940 s.
platform::Value loveRecordsBenchWindow(int round) {
  platform::Value list = platform::Value::emptyArray();
  for (int i = 0; i < kWindow; ++i) {
    platform::Value e = platform::Value::emptyDictionary();
    e.set("id", "N" + std::to_string(round) + "-" + std::to_string(i));
    e.set("localid", "W" + std::to_string(round) + "-" + std::to_string(i));
    e.set("time", kFirstTime + 60.0 * kStored + i);
    e.set("content", " 新的纪录\n" + std::to_string(i));
    e.set("uin", "10002");
    e.set("com_total", 1);
    e.set("priv", 3);
    e.set("richval",
          R"([{"type":"image","url":"http://p/new","width":"640","height":"480","albumid":"a","lloclist":"1"}])");
    list.push(e);
  }
  return list;
}

// Only the merge call is timed; building the window and deleting its records stay outside, and the
// deletion keeps the store at exactly kStored records for the next round and for the timeline's
// size check.
void BM_WindowMergeOf30Into2000(benchmark::State& state) {
  loveRecordsBenchFill();
  auto db = THLoveRecordDataBase::sharedDataBase();
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const platform::Value data = loveRecordsBenchWindow(++round);
    state.ResumeTiming();
    const int32_t inserted = THLoveRecordService::updateLoveRecordInCoreData(data, platform::Value::emptyArray(),
                                                                             platform::Value::emptyArray(), true);
    state.PauseTiming();
    // Anything other than 30 inserted means the merge matched existing records or dropped some,
    // and the timing would not be comparable.
    if (inserted != kWindow) std::abort();
    for (int i = 0; i < kWindow; ++i)
      db->deleteRecord(db->loveRecordWithIdentifier("N" + std::to_string(round) + "-" + std::to_string(i)));
    db->save();
    state.ResumeTiming();
  }
}

void BM_BoundarySecondIds(benchmark::State& state) {
  loveRecordsBenchFill();
  auto db = THLoveRecordDataBase::sharedDataBase();
  // This second is exactly the date of record 1000, so at least one id must come back.
  const int64_t second = static_cast<int64_t>(kFirstTime + 60.0 * (kStored / 2));
  for (auto _ : state) {
    auto ids = db->loveRecordStringWithTs(second);
    if (ids.empty()) std::abort();
    benchmark::DoNotOptimize(ids);
  }
}

void BM_PageOf20BeforeADate(benchmark::State& state) {
  loveRecordsBenchFill();
  auto db = THLoveRecordDataBase::sharedDataBase();
  // Records 0 to 999 lie before this date, so a page of 20 is always full.
  const platform::Date middle(kFirstTime + 60.0 * (kStored / 2));
  for (auto _ : state) {
    auto page = db->loveRecordsBeforeDate(middle, 20);
    if (!page || page->size() != 20) std::abort();
    benchmark::DoNotOptimize(page);
  }
}

// The timeline screen with every stored record in its list, its view loaded (no network here:
// its own fetches fail and change nothing).
std::shared_ptr<THLoveRecordsController> loveRecordsBenchTimeline() {
  // Built once and shared by the three timeline benchmarks, so the height cache each one leaves
  // behind is what the next one starts with.
  static const std::shared_ptr<THLoveRecordsController> timeline = [] {
    loveRecordsBenchFill();
    platform::GraphicsSettings::setBundleDirectory(TWYN_RESOURCES_DIR);
    auto screen = std::make_shared<THLoveRecordsController>();
    screen->view()->setFrame({0, 0, 320, 480});
    screen->sync()->setMLoveRecordsArray(THLoveRecordDataBase::sharedDataBase()->loveRecords(false, 0));
    // The list must hold every stored record; a window left behind by the merge benchmark would
    // make this fail.
    if (screen->records().size() != static_cast<size_t>(kStored)) std::abort();
    return screen;
  }();
  return timeline;
}

void BM_TimelineFirstMeasureOf2000(benchmark::State& state) {
  auto timeline = loveRecordsBenchTimeline();
  auto table = timeline->mTableView();
  for (auto _ : state) {
    state.PauseTiming();
    // Emptying the cache outside the timing makes every timed reload measure all 2,000 rows from
    // scratch.
    THLoveRecordCell::clearHeightCache();
    state.ResumeTiming();
    table->reloadData();
    table->layoutIfNeeded();
  }
  // Reports the cache size after the last reload, which shows whether the heights were kept per
  // record.
  state.counters["kept_heights"] = static_cast<double>(THLoveRecordCell::heightCacheSize());
}

void BM_TimelineReloadOf2000(benchmark::State& state) {
  auto timeline = loveRecordsBenchTimeline();
  auto table = timeline->mTableView();
  // An untimed reload first fills the height cache, so the loop measures only reloads that reuse
  // kept heights.
  table->reloadData();
  table->layoutIfNeeded();
  for (auto _ : state) {
    table->reloadData();
    table->layoutIfNeeded();
  }
  state.counters["kept_heights"] = static_cast<double>(THLoveRecordCell::heightCacheSize());
}

void BM_TimelineScrollFrame(benchmark::State& state) {
  auto timeline = loveRecordsBenchTimeline();
  auto table = timeline->mTableView();
  table->reloadData();
  table->layoutIfNeeded();
  // The largest offset that still shows a full screen; past it the offset wraps to 0, so with
  // 400-point steps the scroll cycles through the whole list.
  const double bottom = table->contentSize().height - table->bounds().height();
  double y = 0;
  for (auto _ : state) {
    // One frame of a quick fling: about a screen's height further down.
    y += 400;
    if (y > bottom) y = 0;
    table->setContentOffset({0, y});
    table->layoutIfNeeded();
  }
  state.counters["rows"] = static_cast<double>(table->numberOfRowsInSection(0));
}

BENCHMARK(BM_WindowMergeOf30Into2000)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_BoundarySecondIds)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageOf20BeforeADate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TimelineFirstMeasureOf2000)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_TimelineReloadOf2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TimelineScrollFrame)->Unit(benchmark::kMillisecond);

class LoveRecordsBenchReporter : public benchmark::ConsoleReporter {
 public:
  // Converts each run's time into a share of a 16 ms frame; every benchmark here is registered in
  // milliseconds, so 4 ms prints as 25.0%.
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const auto& run : runs) {
      const double ms = run.GetAdjustedRealTime();
      std::printf("%-30s %8.3f ms = %5.1f%% of a %.0f ms frame\n", run.benchmark_name().c_str(), ms,
                  100.0 * ms / kFrameMs, kFrameMs);
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  LoveRecordsBenchReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
