// Events stored per second by the analytics event store (each event encoded to JSON and inserted
// on the store's serial queue, one statement a time) against raw SQLite inserts of the same texts
// in one transaction, with the store's journal settings, the texts encoded within the time or
// beforehand. BM_StoreVsRaw runs them in turn and the ratios store / raw are printed at the end
// as "name: ratio (target)". Every run keeps its files in a temporary folder of its own.

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "analytics/EVR.h"
#include "analytics/EVRConfig.h"
#include "analytics/EVRCustomEvent.h"
#include "analytics/EVRStore.h"
#include "analytics/EVRWork.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/UserDefaults.h"

namespace {

constexpr int kEvents = 500;

std::string freshRoot() {
  std::string pattern = (std::filesystem::temp_directory_path() / "evr-bench-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) std::abort();
  platform::Sandbox::setRoot(pattern);
  platform::UserDefaults::resetForTesting();
  return pattern;
}

// Seconds spent by BM_StoreVsRaw on each side (raw: texts encoded beforehand, and encoded within).
double gStoreSeconds = 0, gRawSeconds = 0, gRawEncodingSeconds = 0;

EVREventPtr makeEvent(int i) {
  auto event = std::make_shared<EVRCustomEvent>();
  event->setEventID("bench");
  event->setArgs(platform::Value(platform::Value::Array{platform::Value(i), platform::Value("page")}));
  return event;
}

// Seconds to store kEvents events through the store, from the first call to the queue running dry.
double storeThroughQueue() {
  std::string root = freshRoot();
  EVR::resetForTesting();
  EVRConfig::getInstance().setMaxStoreEventCount(1u << 30);
  auto store = EVRStore::getInstance();
  std::vector<EVREventPtr> events;
  for (int i = 0; i < kEvents; ++i) events.push_back(makeEvent(i));
  // The SDK's one-time start-up (device identity and user, saved once to the user defaults) is
  // done before the clock starts, as an app has done it long before it stores events.
  (void)makeEvent(-1)->toJsonString();
  auto start = std::chrono::steady_clock::now();
  for (auto& event : events) store->storeEvent(event, nullptr);
  EVRWork::waitUntilIdle(std::chrono::minutes(5));
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EVR::resetForTesting();
  std::filesystem::remove_all(root);
  return seconds;
}

// Seconds to insert the same texts with one prepared statement inside one transaction. encode:
// the events are encoded to their texts within the time (as the store must), else beforehand.
double rawInsertsInOneTransaction(bool encode = false) {
  std::string root = freshRoot();
  std::vector<EVREventPtr> events;
  std::vector<std::string> texts;
  for (int i = 0; i < kEvents; ++i) events.push_back(makeEvent(i));
  if (!encode) {
    for (auto& event : events) texts.push_back(event->toJsonString());
  }
  std::string path = root + "/raw.db";
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  // The store's own journal settings, so that both sides pay the same for a commit.
  sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;", nullptr, nullptr, nullptr);
  sqlite3_exec(db,
               "create table if not exists events(event_id INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, content TEXT, "
               "status INTEGER, send_count INTEGER, ts INTEGER)",
               nullptr, nullptr, nullptr);
  auto start = std::chrono::steady_clock::now();
  if (encode) {
    for (auto& event : events) texts.push_back(event->toJsonString());
  }
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db, "insert into events(content, status, send_count, ts) values(?, 1, 0, ?)", -1, &insert,
                     nullptr);
  sqlite3_exec(db, "BEGIN TRANSACTION", nullptr, nullptr, nullptr);
  for (int i = 0; i < kEvents; ++i) {
    sqlite3_bind_text(insert, 1, texts[i].data(), static_cast<int>(texts[i].size()), SQLITE_STATIC);
    sqlite3_bind_int64(insert, 2, i);
    sqlite3_step(insert);
    sqlite3_reset(insert);
  }
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  sqlite3_finalize(insert);
  sqlite3_close(db);
  std::filesystem::remove_all(root);
  return seconds;
}

void BM_StoreOnSerialQueue(benchmark::State& state) {
  for (auto _ : state) state.SetIterationTime(storeThroughQueue());
  state.SetItemsProcessed(state.iterations() * kEvents);
}
BENCHMARK(BM_StoreOnSerialQueue)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_RawSqliteOneTransaction(benchmark::State& state) {
  for (auto _ : state) state.SetIterationTime(rawInsertsInOneTransaction());
  state.SetItemsProcessed(state.iterations() * kEvents);
}
BENCHMARK(BM_RawSqliteOneTransaction)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_StoreVsRaw(benchmark::State& state) {
  double store = 0, raw = 0, rawEncoding = 0;
  for (auto _ : state) {
    double s = storeThroughQueue();
    double r = rawInsertsInOneTransaction();
    double e = rawInsertsInOneTransaction(true);
    store += s;
    raw += r;
    rawEncoding += e;
    state.SetIterationTime(s + r + e);
  }
  state.counters["store_events_per_s"] = kEvents * static_cast<double>(state.iterations()) / store;
  state.counters["raw_events_per_s"] = kEvents * static_cast<double>(state.iterations()) / raw;
  // How many times faster raw inserts in one transaction are than the store.
  state.counters["raw_over_store"] = store / raw;
  gStoreSeconds += store;
  gRawSeconds += raw;
  gRawEncodingSeconds += rawEncoding;
}
BENCHMARK(BM_StoreVsRaw)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (gRawSeconds > 0 && gRawEncodingSeconds > 0) {
    // Both sides commit with the store's journal settings. The store encodes every event (its
    // JSON text, with the device's link address read each time): the first ratio counts that on
    // both sides, the second gives the raw side its texts for free.
    std::printf("\nanalytics store over raw SQLite encoding the same events: %.2f (<= 2)\n",
                gStoreSeconds / gRawEncodingSeconds);
    std::printf("analytics store over raw SQLite inserting ready texts: %.2f (none)\n", gStoreSeconds / gRawSeconds);
  }
  return 0;
}
