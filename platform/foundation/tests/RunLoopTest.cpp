/*
 * Tests RunLoop, Timer and DispatchQueue together. ManualClockScope replaces the clock for its
 * scope, so advanceSeconds fires due timers in fire-date order on the thread whose loop holds each
 * timer, without real waiting. Other tests drive real loops: posting across threads to the main
 * loop, descriptor sources on a worker's loop, real-time timers, serial and global dispatch
 * queues, the count of background tasks, and dispatchOnce.
 */
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/foundation/Clock.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Thread.h"
#include "platform/foundation/Timer.h"

using namespace platform;
using namespace std::chrono_literals;

TEST(ManualClock, ThirtySecondTimerFiresAfterAdvanceWithoutWaiting) {
  ManualClockScope clock;
  int fired = 0;
  auto timer = Timer::scheduledSeconds(30, false, [&] { fired++; });
  // 29.999 s is just short of the 30 s fire date, so nothing fires. The next 0.001 s reaches it
  // exactly.
  clock->advanceSeconds(29.999);
  EXPECT_EQ(fired, 0);
  auto realStart = std::chrono::steady_clock::now();
  clock->advanceSeconds(0.001);
  EXPECT_EQ(fired, 1);
  // A non-repeating timer becomes invalid once it fires and does not fire again.
  EXPECT_FALSE(timer->isValid());
  // The timer fires during advanceSeconds itself, so less than a second of real time passes.
  EXPECT_LT(std::chrono::steady_clock::now() - realStart, 1s);
  clock->advanceSeconds(100);
  EXPECT_EQ(fired, 1);
}

TEST(ManualClock, FiresTimersInFireDateOrderAcrossOneAdvance) {
  ManualClockScope clock;
  std::vector<std::string> order;
  auto a = Timer::scheduledSeconds(5, false, [&] { order.push_back("a5"); });
  auto b = Timer::scheduledSeconds(1, false, [&] { order.push_back("b1"); });
  // c repeats every 3 s, so within 7 s it fires at 3 and 6, around a at 5. b and d both fire at 1,
  // which gives b1, c3, a5, c3.
  auto c = Timer::scheduledSeconds(3, true, [&] { order.push_back("c3"); });
  double seenAtB = 0;
  auto d = Timer::scheduledSeconds(1, false, [&] { seenAtB = Clock::wallTime(); });
  double start = Clock::wallTime();
  clock->advanceSeconds(7);
  EXPECT_EQ(order, (std::vector<std::string>{"b1", "c3", "a5", "c3"}));
  EXPECT_DOUBLE_EQ(seenAtB - start, 1.0);  // each timer sees the clock at its own fire date
  c->invalidate();
  clock->advanceSeconds(10);
  EXPECT_EQ(order.size(), 4u);
}

TEST(ManualClock, MovedFireDateAndInvalidationFromCallback) {
  ManualClockScope clock;
  int fired = 0;
  auto t = Timer::scheduledSeconds(10, false, [&] { fired++; });
  // Moving the fire date from 10 s to 20 s means the 15 s step passes the old date without firing.
  t->setFireDate(Clock::now() + seconds(20));
  clock->advanceSeconds(15);
  EXPECT_EQ(fired, 0);
  clock->advanceSeconds(5);
  EXPECT_EQ(fired, 1);

  int ticks = 0;
  std::shared_ptr<Timer> rep;
  // The repeating timer invalidates itself from its own callback at the third tick. The 10 s
  // advance then fires it no more, and the loop is left with no timers.
  rep = Timer::scheduledSeconds(1, true, [&] {
    if (++ticks == 3) rep->invalidate();
  });
  clock->advanceSeconds(10);
  EXPECT_EQ(ticks, 3);
  EXPECT_EQ(RunLoop::current()->timerCount(), 0u);
}

TEST(ManualClock, StepsTimersOnAnotherThreadsLoop) {
  ManualClockScope clock;
  Thread worker("RequestThread");
  worker.start();
  std::atomic<int> fired{0};
  std::string firedOn;
  // The timer is made inside performAndWait, so it belongs to the worker's loop. Advancing 30 s
  // from the test thread fires it there three times at 10 s intervals.
  worker.performAndWait([&] {
    Timer::scheduledSeconds(10, true, [&] {
      firedOn = Thread::currentName();
      fired++;
    });
  });
  clock->advanceSeconds(30);
  EXPECT_EQ(fired.load(), 3);
  EXPECT_EQ(firedOn, "RequestThread");
}

TEST(RunLoop, ResultPostedFromRequestThreadArrivesOnMainLoop) {
  auto mainLoop = RunLoop::main();
  Thread worker("RequestThread");
  worker.start();
  std::string workerName, deliveredOn;
  bool delivered = false;
  auto mainQueue = DispatchQueue::main();
  // mainQueue is captured by value so the worker uses the same main queue object.
  worker.perform([&, mainQueue] {
    workerName = Thread::currentName();
    mainQueue->async([&] {
      deliveredOn = Thread::currentName();
      delivered = RunLoop::isMainThread() && DispatchQueue::isMainQueue();
    });
  });
  // Running the main loop here delivers the posted block. runUntil returns false if 5 s pass
  // first.
  ASSERT_TRUE(mainLoop->runUntil([&] { return delivered; }, 5s));
  EXPECT_EQ(workerName, "RequestThread");
  EXPECT_EQ(deliveredOn, "main");
}

// The main thread is told without a lock; a thread that takes the main loop over is told at once,
// and the one it took it from no longer is.
TEST(RunLoop, TheMainThreadIsTheOneThatLastTookTheMainLoop) {
  RunLoop::main();
  ASSERT_TRUE(RunLoop::isMainThread());
  bool otherBefore = true, otherAfter = false;
  std::thread([&] {
    otherBefore = RunLoop::isMainThread();
    // Calling resetMain makes the calling thread the main thread. The test thread then stops being
    // main until it calls resetMain itself.
    RunLoop::resetMain();
    otherAfter = RunLoop::isMainThread();
  }).join();
  EXPECT_FALSE(otherBefore);
  EXPECT_TRUE(otherAfter);
  EXPECT_FALSE(RunLoop::isMainThread());
  RunLoop::resetMain();
  EXPECT_TRUE(RunLoop::isMainThread());
}

TEST(RunLoop, TasksRunInPostingOrderAndStopEndsRun) {
  auto loop = RunLoop::current();
  std::vector<int> seen;
  for (int i = 0; i < 5; ++i) loop->post([&, i] { seen.push_back(i); });
  // stop is posted last, so run returns only after the five earlier tasks have run in posting
  // order.
  loop->post([&] { loop->stop(); });
  loop->run();
  EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST(RunLoop, ADescriptorSourceWakesTheLoopOnItsOwnThreadUntilRemoved) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  Thread worker("RequestThread");
  worker.start();
  std::shared_ptr<RunLoop> loop;
  // Takes the worker's loop so sources and posts can be sent to it from the test thread.
  worker.performAndWait([&] { loop = RunLoop::current(); });
  std::mutex mutex;
  std::string got;
  std::vector<std::string> threads;
  std::vector<short> flags;
  // The handler reads up to 16 bytes and records revents and the thread name under the mutex,
  // because the test thread reads the same variables.
  const uint64_t id = loop->addSource(fds[0], POLLIN, [&](short revents) {
    char buffer[16];
    const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
    std::lock_guard lock(mutex);
    flags.push_back(revents);
    threads.push_back(Thread::currentName());
    if (n > 0) got.append(buffer, static_cast<size_t>(n));
  });
  // Polled: the conditions hold on the worker's thread.
  auto eventually = [](const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(1ms);
    }
    return true;
  };
  auto received = [&](const std::string& text) {
    return eventually([&] {
      std::lock_guard lock(mutex);
      return got == text;
    });
  };
  // The loop sleeps in run() until the descriptor has input.
  ASSERT_EQ(::write(fds[1], "ab", 2), 2);
  ASSERT_TRUE(received("ab"));
  // Tasks posted meanwhile still wake it, and a busy loop still looks at its descriptor.
  std::atomic<bool> posted{false};
  loop->post([&] { posted = true; });
  ASSERT_TRUE(eventually([&] { return posted.load(); }));
  std::atomic<bool> busy{true};
  // spin reposts itself while busy is true, so the loop always has a task waiting. The write that
  // follows checks that the descriptor is still polled while tasks keep arriving.
  std::function<void()> spin = [&] {
    if (busy) loop->post(spin);
  };
  loop->post(spin);
  ASSERT_EQ(::write(fds[1], "c", 1), 1);
  ASSERT_TRUE(received("abc"));
  busy = false;
  // With no events asked the descriptor is left alone; asked again, its input is read.
  loop->setSourceEvents(id, 0);
  ASSERT_EQ(::write(fds[1], "d", 1), 1);
  std::atomic<bool> passed{false};
  // A task posted after the write, and seen to run, shows the loop went round at least once while
  // "d" was pending.
  loop->post([&] { passed = true; });
  ASSERT_TRUE(eventually([&] { return passed.load(); }));
  {
    std::lock_guard lock(mutex);
    EXPECT_EQ(got, "abc");
  }
  loop->setSourceEvents(id, POLLIN);
  ASSERT_TRUE(received("abcd"));
  // Removed, it is heard no more.
  loop->removeSource(id);
  ASSERT_EQ(::write(fds[1], "e", 1), 1);
  // The empty performAndWait makes the worker complete a loop pass after "e" is written and before
  // it stops, so a source that was still heard would have read it.
  worker.performAndWait([] {});
  worker.stop();
  std::lock_guard lock(mutex);
  EXPECT_EQ(got, "abcd");
  EXPECT_EQ(threads, std::vector<std::string>(threads.size(), "RequestThread"));
  // Every callback reported POLLIN and ran on the worker thread.
  for (short f : flags) EXPECT_TRUE(f & POLLIN);
  ::close(fds[0]);
  ::close(fds[1]);
}

TEST(RunLoop, RealClockTimerFires) {
  auto loop = RunLoop::current();
  bool fired = false;
  // Uses the real clock: a 5 ms delay, with runUntil giving up after 5 s.
  auto t = loop->postAfter(std::chrono::milliseconds(5), [&] { fired = true; });
  EXPECT_TRUE(loop->runUntil([&] { return fired; }, 5s));
}

TEST(DispatchQueue, SerialQueueIdentityOrderAndSync) {
  // Each task checks that current() is q. Because q is serial, the later sync with an empty block
  // returns only after all 100 tasks have run in order.
  auto q = DispatchQueue::createSerial("com.twyn.test");
  std::vector<int> order;
  std::mutex m;
  std::atomic<bool> identityOk{true};
  for (int i = 0; i < 100; ++i) {
    q->async([&, i] {
      if (DispatchQueue::current() != q) identityOk = false;
      std::lock_guard lock(m);
      order.push_back(i);
    });
  }
  q->sync([] {});
  EXPECT_TRUE(identityOk);
  ASSERT_EQ(order.size(), 100u);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(order[i], i);
  // Back on the test's thread, current() is the main queue.
  EXPECT_EQ(DispatchQueue::current(), DispatchQueue::main());
  bool nested = false;
  q->sync([&] { q->sync([&] { nested = true; }); });  // sync onto itself runs inline
  EXPECT_TRUE(nested);
}

TEST(DispatchQueue, GlobalQueueRunsConcurrentlyAndAfterUsesClock) {
  // afterSeconds on both the main queue and a serial queue follows the manual clock: at 1.5 s no
  // delayed block has run, and at 3.5 s both have. The global async tasks run on real threads and
  // are awaited by running the main loop.
  ManualClockScope clock;
  std::atomic<int> done{0};
  for (int i = 0; i < 8; ++i) DispatchQueue::global()->async([&] { done++; });
  bool delayed = false;
  auto serial = DispatchQueue::createSerial("delayed");
  std::atomic<bool> serialDelayed{false};
  DispatchQueue::main()->afterSeconds(2, [&] { delayed = true; });
  serial->afterSeconds(3, [&] { serialDelayed = true; });
  clock->advanceSeconds(1.5);
  EXPECT_FALSE(delayed);
  clock->advanceSeconds(2);
  EXPECT_TRUE(delayed);
  EXPECT_TRUE(serialDelayed);
  EXPECT_TRUE(RunLoop::main()->runUntil([&] { return done == 8; }, 5s));
}

// The count a test driver waits on: a background task counts from its submission until it has run
// (its captures released), on the global queue and on a serial one; main-queue work never counts.
TEST(DispatchQueue, BackgroundTasksCountUntilTheyHaveRun) {
  const size_t before = DispatchQueue::backgroundTasksInFlight();
  std::mutex gate;
  // The held lock keeps both background tasks blocked, so both are still in flight when counted
  // (before + 2). The main-queue task adds nothing.
  std::unique_lock hold(gate);
  auto serial = DispatchQueue::createSerial("inflight");
  DispatchQueue::global()->async([&] { std::lock_guard wait(gate); });
  serial->async([&] { std::lock_guard wait(gate); });
  DispatchQueue::main()->async([] {});
  EXPECT_EQ(DispatchQueue::backgroundTasksInFlight(), before + 2);
  hold.unlock();
  // sync waits behind the serial task, then the loop polls for up to 5 s until the global task has
  // finished and is no longer counted.
  serial->sync([] {});
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (DispatchQueue::backgroundTasksInFlight() != before && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(1ms);
  EXPECT_EQ(DispatchQueue::backgroundTasksInFlight(), before);
  // Running the main loop once gives the main-queue block posted above its turn.
  RunLoop::main()->runOnce();
}

TEST(DispatchQueue, OnceRunsOnce) {
  OnceFlag flag;
  std::atomic<int> n{0};
  std::vector<std::thread> ts;
  // Four threads race on the same flag, but only one runs the block, so n ends at 1.
  for (int i = 0; i < 4; ++i) ts.emplace_back([&] { dispatchOnce(flag, [&] { n++; }); });
  for (auto& t : ts) t.join();
  EXPECT_EQ(n.load(), 1);
}
