// Events stored per second by the analytics event store (each event encoded to JSON and inserted
// on the store's serial queue, one statement a time) against raw SQLite inserts of the same texts
// in one transaction. BM_StoreVsRaw reports the ratio raw / store.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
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
  static int n = 0;
  auto root =
      std::filesystem::temp_directory_path() / ("evr-bench-" + std::to_string(getpid()) + "-" + std::to_string(n++));
  std::filesystem::remove_all(root);
  platform::Sandbox::setRoot(root.string());
  platform::UserDefaults::resetForTesting();
  return root.string();
}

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
  auto start = std::chrono::steady_clock::now();
  for (auto& event : events) store->storeEvent(event, nullptr);
  EVRWork::waitUntilIdle(std::chrono::minutes(5));
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EVR::resetForTesting();
  std::filesystem::remove_all(root);
  return seconds;
}

// Seconds to insert the same texts with one prepared statement inside one transaction.
double rawInsertsInOneTransaction() {
  std::string root = freshRoot();
  std::vector<std::string> texts;
  for (int i = 0; i < kEvents; ++i) texts.push_back(makeEvent(i)->toJsonString());
  std::string path = root + "/raw.db";
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  sqlite3_exec(db,
               "create table if not exists events(event_id INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, content TEXT, "
               "status INTEGER, send_count INTEGER, ts INTEGER)",
               nullptr, nullptr, nullptr);
  auto start = std::chrono::steady_clock::now();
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
  double store = 0, raw = 0;
  for (auto _ : state) {
    double s = storeThroughQueue();
    double r = rawInsertsInOneTransaction();
    store += s;
    raw += r;
    state.SetIterationTime(s + r);
  }
  state.counters["store_events_per_s"] = kEvents * static_cast<double>(state.iterations()) / store;
  state.counters["raw_events_per_s"] = kEvents * static_cast<double>(state.iterations()) / raw;
  // How many times faster raw inserts in one transaction are than the store.
  state.counters["raw_over_store"] = store / raw;
}
BENCHMARK(BM_StoreVsRaw)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
