// The chat's store work against one 16 ms frame, with 10,000 messages stored: a 50-message sync
// reply parsed and matched against the store (new messages created, then dropped again outside
// the timing), a page of 10 before a date, and the background trim to the newest 400 (the store
// refilled outside the timing). Prints each figure against the frame at the end.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "SNSLib/CoreData/SNSCoreData.h"
#include "app/chat/THChatModule.h"
#include "app/chat/model/THMessageDataBase.h"
#include "app/chat/parser/THMessageParser.h"
#include "bench/chat/FrameReporter.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Sandbox.h"

namespace {

// Target size of the store. messageBenchFill tops the store back up to this.
constexpr int kStored = 10000;
constexpr int kSyncMessages = 50;

// The lambda runs once per process and its result is kept, so later calls cost nothing and abort
// again if the first open failed.
void messageBenchOpenStore() {
  static const bool ready = [] {
    auto root = std::filesystem::temp_directory_path() / ("twyn-bench-chat-" + std::to_string(getpid()));
    std::filesystem::create_directories(root);
    platform::Sandbox::setRoot(root.string());
    platform::setLogLevel(platform::LogLevel::Error);
    THChatModule::install();
    SNSCoreData::setDataModelName(SNSCoreData::kAppModelName);
    return SNSCoreData::sharedCoreData()->setSQLiteFileName("Twynhome_10001_10002.sqlite");
  }();
  if (!ready) std::abort();
}

// Fills the store up to kStored messages (ids "S<n>", client ids "C<n>", one a minute).
void messageBenchFill() {
  messageBenchOpenStore();
  auto db = THMessageDataBase::sharedDataBase();
  // A null list is counted as an empty store. The list is released before the inserts start.
  auto all = db->allMessages();
  int have = all ? static_cast<int>(all->size()) : 0;
  all.reset();
  // Starts from the current count, so only the shortfall is created.
  for (int i = have; i < kStored; ++i) {
    auto m = db->newMessage();
    // The ids and contents use n, while the date uses i, one minute apart.
    const int n = 1000000 + i;
    m->setDate(platform::Date(1700000000.0 + 60.0 * i));
    m->setIdentifier("S" + std::to_string(n));
    m->setClientIdentifier("C" + std::to_string(n));
    m->setContent("message " + std::to_string(n));
    m->setUin(i % 2 ? "10001" : "10002");
    m->setType(1);
    m->setState(2);
  }
  db->save();
}

// The round number goes into both ids, so no round repeats an earlier one's messages. Times from
// 1.8e9 on fall after every stored date.
platform::Value messageBenchReply(int round) {
  platform::Value list = platform::Value::emptyArray();
  for (int i = 0; i < kSyncMessages; ++i) {
    platform::Value e = platform::Value::emptyDictionary();
    e.set("id", "N" + std::to_string(round) + "-" + std::to_string(i));
    e.set("localid", "L" + std::to_string(round) + "-" + std::to_string(i));
    e.set("type", 1);
    e.set("time", 1800000000.0 + i);
    e.set("content", "你好[em]e100[/em] " + std::to_string(i));
    e.set("uin", "10002");
    e.set("richval", "");
    list.push(e);
  }
  return list;
}

void BM_SyncOf50Into10000(benchmark::State& state) {
  messageBenchFill();
  auto db = THMessageDataBase::sharedDataBase();
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // Incremented before use, so the first round is 1.
    const platform::Value reply = messageBenchReply(++round);
    state.ResumeTiming();
    auto made = THMessageParser::messagesWithSourceData(reply);
    db->save();
    benchmark::DoNotOptimize(made);
    state.PauseTiming();
    // Outside the timing: aborts unless all 50 entries became messages, then deletes them so the
    // store is back at 10,000 for the next round.
    if (made.size() != kSyncMessages) std::abort();
    for (const auto& m : made) db->deleteMessage(m);
    db->save();
    state.ResumeTiming();
  }
}

void BM_PageOf10BeforeADate(benchmark::State& state) {
  messageBenchFill();
  auto db = THMessageDataBase::sharedDataBase();
  // Date of message index 5,000; the page asked for is the ten messages before it.
  const platform::Date middle(1700000000.0 + 60.0 * (kStored / 2));
  for (auto _ : state) {
    auto page = db->messagesBeforeDate(middle, 10);
    // Aborts unless a full page of 10 came back.
    if (!page || page->size() != 10) std::abort();
    benchmark::DoNotOptimize(page);
  }
}

void BM_TrimTo400(benchmark::State& state) {
  auto db = THMessageDataBase::sharedDataBase();
  for (auto _ : state) {
    state.PauseTiming();
    // The refill after each trim is paused, so only the trim and its save are timed.
    messageBenchFill();
    state.ResumeTiming();
    db->checkAndRemoveOldMessages(THMessageDataBase::kKeepMessages);
    db->save();
  }
}

// Few iterations for the sync and the trim, since each of their rounds also does untimed deletes
// or refills.
BENCHMARK(BM_SyncOf50Into10000)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_PageOf10BeforeADate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TrimTo400)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  ChatFrameReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
