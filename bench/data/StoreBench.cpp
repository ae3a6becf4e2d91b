// Insert and fetch of 10,000 small objects through the object store, against the same work done
// with raw SQLite prepared statements in one transaction. Prints the two ratios at the end.

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/data/ManagedObjectContext.h"

namespace {

// Objects written per insert iteration and expected per fetch iteration.
constexpr int kObjects = 10000;

// Mapped through model() with the same three attribute names. BM_StoreFetch dereferences the
// getters' results.
class Item : public platform::ManagedObject {
 public:
  TWYN_ATTRIBUTE(int64_t, number, setNumber)
  TWYN_ATTRIBUTE(std::string, name, setName)
  TWYN_ATTRIBUTE(double, score, setScore)
};

// Common copy target of both fetch benchmarks, so the raw and the store paths end with the same
// data.
struct Row {
  int64_t number;
  std::string name;
  double score;
};

// Created once per process, with the process id in its name; main removes the whole directory at
// the end.
std::filesystem::path benchDir() {
  static const std::filesystem::path dir = [] {
    auto d = std::filesystem::temp_directory_path() / ("twyn-bench-data-" + std::to_string(getpid()));
    std::filesystem::create_directories(d);
    return d;
  }();
  return dir;
}

// Deletes the database together with its WAL and shared-memory side files, so the next open starts
// empty.
void removeStore(const std::filesystem::path& path) {
  for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(path.string() + suffix);
}

// Built and validated once and shared as const by every store opened here. The entity name "Item"
// must match the strings used in insertNewObject and FetchRequest.
std::shared_ptr<const platform::ManagedObjectModel> model() {
  static const auto m = [] {
    auto model = std::make_shared<platform::ManagedObjectModel>();
    auto& item = model->addEntity("Item").setClass<Item>();
    item.addAttribute("number", platform::AttributeType::Integer64);
    item.addAttribute("name", platform::AttributeType::String);
    item.addAttribute("score", platform::AttributeType::Double);
    model->validate();
    return std::shared_ptr<const platform::ManagedObjectModel>(model);
  }();
  return m;
}

std::string nameOf(int i) {
  return "item number " + std::to_string(i);
}

// Raw SQLite with the store's own settings and table layout.
sqlite3* openRaw(const std::filesystem::path& path) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;", nullptr, nullptr, nullptr);
  // IF NOT EXISTS lets openRaw also open the file written by filledStore, whose table BM_RawFetch
  // reads with this layout.
  sqlite3_exec(db, "CREATE TABLE IF NOT EXISTS Item (_pk INTEGER PRIMARY KEY, number INTEGER, name TEXT, score REAL)",
               nullptr, nullptr, nullptr);
  return db;
}

// One prepared statement is bound, stepped and reset per row inside a single transaction. Primary
// keys run from 1 to kObjects; row i = 0 gets key 1, number 0, "item number 0" and score 0.0.
void rawInsert(sqlite3* db) {
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO Item (_pk, number, name, score) VALUES (?, ?, ?, ?)", -1, &insert, nullptr);
  // IMMEDIATE takes the write lock before the first insert.
  sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
  for (int i = 0; i < kObjects; ++i) {
    std::string name = nameOf(i);
    sqlite3_bind_int64(insert, 1, i + 1);
    sqlite3_bind_int64(insert, 2, i);
    // SQLITE_TRANSIENT makes SQLite copy the name, which is destroyed at the end of the loop body.
    sqlite3_bind_text(insert, 3, name.data(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
    sqlite3_bind_double(insert, 4, i * 0.5);
    sqlite3_step(insert);
    sqlite3_reset(insert);
  }
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_finalize(insert);
}

// Only rawInsert is timed; removing, opening and closing the database are paused.
void BM_RawInsert(benchmark::State& state) {
  auto path = benchDir() / "raw-insert.sqlite";
  for (auto _ : state) {
    state.PauseTiming();
    removeStore(path);
    sqlite3* db = openRaw(path);
    state.ResumeTiming();
    rawInsert(db);
    state.PauseTiming();
    sqlite3_close(db);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kObjects);
}

void BM_StoreInsert(benchmark::State& state) {
  auto path = benchDir() / "store-insert.sqlite";
  for (auto _ : state) {
    state.PauseTiming();
    removeStore(path);
    // Opening the store and creating the context are untimed; the timed part is the inserts plus
    // the save.
    auto context = platform::ManagedObjectContext::create(platform::PersistentStore::open(path, model()));
    state.ResumeTiming();
    for (int i = 0; i < kObjects; ++i) {
      auto item = context->insertNewObject<Item>("Item");
      item->setNumber(i);
      item->setName(nameOf(i));
      item->setScore(i * 0.5);
    }
    // A failed save marks the benchmark as skipped instead of reporting a time for it.
    if (!context->save()) state.SkipWithError("save failed");
    state.PauseTiming();
    // Releasing the context is paused so teardown does not count.
    context.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kObjects);
}

// Written once per process and reused by both fetch benchmarks.
std::filesystem::path filledStore() {
  static const std::filesystem::path path = [] {
    auto p = benchDir() / "filled.sqlite";
    removeStore(p);
    auto context = platform::ManagedObjectContext::create(platform::PersistentStore::open(p, model()));
    for (int i = 0; i < kObjects; ++i) {
      auto item = context->insertNewObject<Item>("Item");
      item->setNumber(i);
      item->setName(nameOf(i));
      item->setScore(i * 0.5);
    }
    context->save();
    return p;
  }();
  return path;
}

void BM_RawFetch(benchmark::State& state) {
  sqlite3* db = openRaw(filledStore());
  sqlite3_stmt* select = nullptr;
  // Ordered by _pk, which is insertion order.
  sqlite3_prepare_v2(db, "SELECT _pk, number, name, score FROM Item ORDER BY _pk", -1, &select, nullptr);
  for (auto _ : state) {
    std::vector<Row> rows;
    rows.reserve(kObjects);
    while (sqlite3_step(select) == SQLITE_ROW) {
      // The text pointer is only valid until the next step, so it is copied at once with its byte
      // length.
      const char* text = reinterpret_cast<const char*>(sqlite3_column_text(select, 2));
      rows.push_back({sqlite3_column_int64(select, 1),
                      std::string(text, static_cast<size_t>(sqlite3_column_bytes(select, 2))),
                      sqlite3_column_double(select, 3)});
    }
    // Reset so that the next iteration steps from the first row again.
    sqlite3_reset(select);
    if (rows.size() != kObjects) state.SkipWithError("wrong row count");
    benchmark::DoNotOptimize(rows);
  }
  sqlite3_finalize(select);
  sqlite3_close(db);
  state.SetItemsProcessed(state.iterations() * kObjects);
}

void BM_StoreFetch(benchmark::State& state) {
  // The store is opened once, outside the loop.
  auto store = platform::PersistentStore::open(filledStore(), model());
  for (auto _ : state) {
    // A fresh context each time, so every object is made from its row.
    auto context = platform::ManagedObjectContext::create(store);
    auto items = context->fetch<Item>(platform::FetchRequest("Item"));
    std::vector<Row> rows;
    rows.reserve(kObjects);
    // Reading each attribute copies it into Row, as the raw fetch does.
    for (auto& item : *items) rows.push_back({*item->number(), *item->name(), *item->score()});
    if (rows.size() != kObjects) state.SkipWithError("wrong object count");
    benchmark::DoNotOptimize(rows);
  }
  state.SetItemsProcessed(state.iterations() * kObjects);
}

// Repetitions, so that the ratios can use each benchmark's best run on a busy machine.
BENCHMARK(BM_RawInsert)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_StoreInsert)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_RawFetch)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_StoreFetch)->Unit(benchmark::kMillisecond)->Repetitions(5);

// Keeps each benchmark's best time per iteration for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // Only per-iteration runs count, not the mean or median aggregates. The time per iteration is
  // accumulated real time over iterations, keyed by function name, so the five repetitions
  // collapse to their minimum; for example, 120 ms and 110 ms keep 110 ms.
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& run : runs) {
      if (run.run_type == Run::RT_Iteration && run.iterations > 0) {
        double t = run.real_accumulated_time / static_cast<double>(run.iterations);
        std::string name = run.run_name.function_name;
        auto it = times.find(name);
        if (it == times.end() || t < it->second) times[name] = t;
      }
    }
    // The times are recorded first, then the usual table is printed.
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // Prints nothing when either benchmark was filtered out or the raw time is not positive. "(<=
  // 2)" is printed beside each ratio.
  auto ratio = [&](const char* store, const char* raw) {
    auto s = reporter.times.find(store), r = reporter.times.find(raw);
    if (s == reporter.times.end() || r == reporter.times.end() || r->second <= 0) return;
    std::printf("%s over %s: %.2f (<= 2)\n", store, raw, s->second / r->second);
  };
  ratio("BM_StoreInsert", "BM_RawInsert");
  ratio("BM_StoreFetch", "BM_RawFetch");
  // Removes every file the benchmarks wrote.
  std::filesystem::remove_all(benchDir());
  benchmark::Shutdown();
  return 0;
}
