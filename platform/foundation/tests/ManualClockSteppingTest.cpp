// The manual clock stepping loops of other threads: loops run in short passes, loops that stop or
// leave their thread while a step waits, threads waiting on the advancing one, and several
// advancing threads.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/Clock.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Thread.h"
#include "platform/foundation/Timer.h"

using namespace platform;
using namespace std::chrono_literals;

namespace {

// Counts the steps that went on without a loop that kept them waiting.
class StallWatch {
 public:
  StallWatch() {
    setLogSink([this](LogLevel, const LogSite&, std::string_view message) {
      if (message.find("manual clock") != std::string_view::npos) stalls++;
    });
  }
  ~StallWatch() { setLogSink(nullptr); }
  std::atomic<int> stalls{0};
};

// What happened, in order, from any thread: a label and the fake time it saw.
class Journal {
 public:
  Journal() : start_(Clock::now()) {}
  void note(const std::string& what) {
    double at = toSeconds(Clock::now() - start_);
    std::lock_guard lock(mutex_);
    entries_.push_back(fmt::format("{}@{:g}", what, at));
  }
  std::vector<std::string> entries() const {
    std::lock_guard lock(mutex_);
    return entries_;
  }

 private:
  MonoTime start_;
  mutable std::mutex mutex_;
  std::vector<std::string> entries_;
};

// A thread that runs its own loop in passes, with other work between them, until destroyed.
class PassWorker {
 public:
  explicit PassWorker(std::function<void(RunLoop&)> pass) : pass_(std::move(pass)) {
    std::promise<std::shared_ptr<RunLoop>> ready;
    auto loop = ready.get_future();
    thread_ = std::thread([this, &ready] {
      auto own = RunLoop::current();
      own->runOnce();
      ready.set_value(own);
      while (!quit_) pass_(*own);
    });
    loop_ = loop.get();
  }
  ~PassWorker() {
    quit_ = true;
    loop_->post([] {});
    thread_.join();
  }
  const std::shared_ptr<RunLoop>& loop() const { return loop_; }

 private:
  std::function<void(RunLoop&)> pass_;
  std::atomic<bool> quit_{false};
  std::thread thread_;
  std::shared_ptr<RunLoop> loop_;
};

// Work between two passes that does not touch the loop.
void busyFor(std::chrono::microseconds d) {
  auto until = std::chrono::steady_clock::now() + d;
  while (std::chrono::steady_clock::now() < until) {
  }
}

}  // namespace

TEST(ManualClockStepping, TimersOfALoopRunInShortPassesFireAtTheirOwnTimes) {
  struct Style {
    const char* name;
    std::function<void(RunLoop&)> pass;
  };
  const std::vector<Style> styles = {
      {"runOnce, then other work", [](RunLoop& l) { l.runOnce(), busyFor(200us); }},
      {"drain, then other work", [](RunLoop& l) { l.drain(), busyFor(200us); }},
      {"runOnce without waiting", [](RunLoop& l) { l.runOnce(), std::this_thread::yield(); }},
      {"runOnce waiting a millisecond", [](RunLoop& l) { l.runOnce(1ms); }},
      {"runUntil in millisecond slices", [](RunLoop& l) { l.runUntil([] { return false; }, 1ms); }},
  };
  for (const auto& style : styles) {
    SCOPED_TRACE(style.name);
    ManualClockScope clock;
    StallWatch watch;
    Journal journal;
    PassWorker worker(style.pass);
    auto tick = Timer::scheduledSeconds(
        1, true, [&] { journal.note("tick"); }, worker.loop());
    auto once = Timer::scheduledSeconds(
        2.5, false, [&] { journal.note("once"); }, worker.loop());
    for (int i = 0; i < 4; ++i) clock->advanceSeconds(2.5);
    EXPECT_EQ(journal.entries(), (std::vector<std::string>{"tick@1", "tick@2", "once@2.5", "tick@3", "tick@4", "tick@5",
                                                           "tick@6", "tick@7", "tick@8", "tick@9", "tick@10"}));
    EXPECT_EQ(watch.stalls.load(), 0);
    tick->invalidate();
  }
}

TEST(ManualClockStepping, TimersOfSeveralLoopsFireInFireDateOrder) {
  ManualClockScope clock;
  StallWatch watch;
  Journal journal;
  RunLoop::main()->drain();  // the main loop is being run by this thread
  Thread requests("RequestThread");
  requests.start();
  PassWorker passes([](RunLoop& l) { l.runOnce(), busyFor(100us); });
  Timer::scheduledSeconds(2, false, [&] { journal.note("main"); });
  Timer::scheduledSeconds(4, false, [&] { journal.note("main"); });
  for (double at : {1.0, 3.0, 5.0})
    Timer::scheduledSeconds(
        at, false, [&] { journal.note(Thread::currentName()); }, requests.runLoop());
  auto rep = Timer::scheduledSeconds(
      1.75, true, [&] { journal.note("passes"); }, passes.loop());
  clock->advanceSeconds(6);
  EXPECT_EQ(journal.entries(), (std::vector<std::string>{"RequestThread@1", "passes@1.75", "main@2", "RequestThread@3",
                                                         "passes@3.5", "main@4", "RequestThread@5", "passes@5.25"}));
  EXPECT_EQ(watch.stalls.load(), 0);
  rep->invalidate();
}

// A timer of the main loop stops the worker's loop at 1 s, just before the step that asks that
// loop for its timer at 2 s. What the worker's thread does next decides when that timer fires: at
// 2 s if the step still finds the loop running or the thread runs it again, on its next pass if
// the thread waits for the main thread meanwhile, never if the thread ends.
TEST(ManualClockStepping, ALoopStoppedDuringAnAdvanceDoesNotHoldItUp) {
  enum class Then { RunsItAgain, Ends, WaitsForTheMainThread };
  struct Case {
    const char* name;
    Then then;
    std::vector<std::vector<std::string>> outcomes;  // once the worker is done
  };
  const std::vector<Case> cases = {
      {"runs its loop again", Then::RunsItAgain, {{"stop@1", "worker@2"}}},
      {"ends", Then::Ends, {{"stop@1"}, {"stop@1", "worker@2"}}},
      {"waits for the main thread",
       Then::WaitsForTheMainThread,
       {{"stop@1", "main task@3", "worker@3"}, {"stop@1", "worker@2", "main task@3"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ManualClockScope clock;
    StallWatch watch;
    Journal journal;
    auto mainQueue = DispatchQueue::main();
    std::promise<std::shared_ptr<RunLoop>> ready;
    std::atomic<bool> quit{false};
    std::thread worker([&] {
      auto loop = RunLoop::current();
      ready.set_value(loop);
      loop->run();
      if (c.then == Then::Ends) return;
      if (c.then == Then::WaitsForTheMainThread) mainQueue->sync([&] { journal.note("main task"); });
      while (!quit) loop->runOnce(1ms);
    });
    auto loop = ready.get_future().get();
    Timer::scheduledSeconds(1, false, [&] {
      journal.note("stop");
      loop->stop();
    });
    Timer::scheduledSeconds(
        2, false, [&] { journal.note("worker"); }, loop);
    std::promise<void> running;
    loop->post([&] { running.set_value(); });
    running.get_future().wait();
    clock->advanceSeconds(3);
    // The waiting worker goes on once the main loop has run its task.
    const size_t outcomeSize = c.outcomes.front().size();
    auto waitUntil = std::chrono::steady_clock::now() + 10s;
    while (journal.entries().size() < outcomeSize && std::chrono::steady_clock::now() < waitUntil)
      RunLoop::main()->runOnce(1ms);
    quit = true;
    loop->post([] {});
    worker.join();
    EXPECT_THAT(c.outcomes, ::testing::Contains(journal.entries()));
    EXPECT_EQ(watch.stalls.load(), 0);
  }
}

TEST(ManualClockStepping, TwoThreadsAdvancingAtOnceServeEachOther) {
  ManualClockScope clock;
  StallWatch watch;
  Journal journal;
  RunLoop::main()->drain();
  Thread worker("worker");
  worker.start();
  // At 2 s the worker advances the clock by 3 s itself, while the main thread's advance waits for
  // it; the main loop's timers at 3 s and 4 s fire within the worker's advance, on the main thread.
  Timer::scheduledSeconds(
      2, false,
      [&] {
        journal.note("worker advances");
        clock->advanceSeconds(3);
        journal.note("worker advanced");
      },
      worker.runLoop());
  Timer::scheduledSeconds(3, false, [&] { journal.note(RunLoop::isMainThread() ? "main" : "elsewhere"); });
  Timer::scheduledSeconds(4, false, [&] { journal.note(RunLoop::isMainThread() ? "main" : "elsewhere"); });
  Timer::scheduledSeconds(6, false, [&] { journal.note("main"); });
  clock->advanceSeconds(7);
  worker.performAndWait([] {});
  // When the worker's loop happens to be in a pass as the clock reaches 2 s, it fires that timer
  // on its own, and the main thread's advance does not wait for that callback (it advances the
  // clock itself): the worker's advance may then end after the main thread's.
  auto entries = journal.entries();
  EXPECT_THAT(entries,
              ::testing::Contains(::testing::AnyOf("worker advanced@5", "worker advanced@6", "worker advanced@7")));
  std::erase_if(entries, [](const std::string& e) { return e.starts_with("worker advanced"); });
  EXPECT_EQ(entries, (std::vector<std::string>{"worker advances@2", "main@3", "main@4", "main@6"}));
  EXPECT_EQ(watch.stalls.load(), 0);

  // Both advances inside timer callbacks: the main loop's at 1 s advances by 4 s, and waits for
  // the worker's at 2 s, which advances by 2 s and meanwhile has the main thread fire its 3 s
  // timer.
  Journal nested;
  Timer::scheduledSeconds(1, false, [&] {
    nested.note("main advances");
    clock->advanceSeconds(4);
    nested.note("main advanced");
  });
  Timer::scheduledSeconds(
      2, false,
      [&] {
        nested.note("worker advances");
        clock->advanceSeconds(2);
        nested.note("worker advanced");
      },
      worker.runLoop());
  Timer::scheduledSeconds(3, false, [&] { nested.note(RunLoop::isMainThread() ? "main" : "elsewhere"); });
  clock->advanceSeconds(1);
  worker.performAndWait([] {});
  entries = nested.entries();
  EXPECT_THAT(entries, ::testing::Contains(::testing::AnyOf("worker advanced@4", "worker advanced@5")));
  std::erase_if(entries, [](const std::string& e) { return e.starts_with("worker advanced"); });
  EXPECT_EQ(entries, (std::vector<std::string>{"main advances@1", "worker advances@2", "main@3", "main advanced@5"}));
  EXPECT_EQ(watch.stalls.load(), 0);

  // Two plain threads advancing at once (20 s and 30 s from wherever the clock is when each
  // starts), one timer per second on a loop being run: every tick fires once, at its own time.
  std::vector<double> ticks;
  double start = Clock::wallTime();
  auto tick = Timer::scheduledSeconds(
      1, true, [&] { ticks.push_back(Clock::wallTime() - start); }, worker.runLoop());
  std::thread a([&] { clock->advanceSeconds(20); });
  std::thread b([&] { clock->advanceSeconds(30); });
  a.join();
  b.join();
  worker.performAndWait([] {});
  const double elapsed = Clock::wallTime() - start;
  EXPECT_GE(elapsed, 30);
  EXPECT_LE(elapsed, 50);
  EXPECT_EQ(ticks.size(), static_cast<size_t>(elapsed));
  for (size_t i = 0; i < ticks.size(); ++i) EXPECT_DOUBLE_EQ(ticks[i], i + 1.0);
  EXPECT_EQ(watch.stalls.load(), 0);
  tick->invalidate();
}

TEST(ManualClockStepping, ALateRepeatingTimerFiresOnceFirstAndKeepsItsSchedule) {
  ManualClockScope clock;
  StallWatch watch;
  Journal journal;
  std::promise<std::shared_ptr<RunLoop>> ready;
  std::promise<void> release;
  std::promise<void> caughtUp;
  std::atomic<bool> quit{false};
  std::thread worker([&] {
    auto loop = RunLoop::current();
    loop->runOnce();
    ready.set_value(loop);
    {
      // Waiting on other work: the advance below does not wait for this loop.
      RunLoop::ParkScope park;
      release.get_future().wait();
    }
    loop->post([&] { journal.note("task"); });
    loop->runOnce();
    caughtUp.set_value();
    while (!quit) loop->runOnce(1ms);
  });
  auto loop = ready.get_future().get();
  auto tick = Timer::scheduledSeconds(
      1, true, [&] { journal.note("tick"); }, loop);
  clock->advanceSeconds(5.5);
  EXPECT_TRUE(journal.entries().empty());
  release.set_value();
  caughtUp.get_future().wait();
  // Missed ticks are dropped; the next ones keep the timer's own schedule.
  clock->advanceSeconds(2);
  EXPECT_EQ(journal.entries(), (std::vector<std::string>{"tick@5.5", "task@5.5", "tick@6", "tick@7"}));
  EXPECT_EQ(watch.stalls.load(), 0);
  tick->invalidate();
  quit = true;
  loop->post([] {});
  worker.join();
}
