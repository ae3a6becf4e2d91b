#pragma once
// platform::RunLoop: one per thread. Executes posted tasks and timers in order. Socket and URL
// events arrive as posted tasks from the I/O layer, so everything a thread owns runs on its loop.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/foundation/Clock.h"

namespace platform {

class Timer;

class RunLoop : public std::enable_shared_from_this<RunLoop> {
 public:
  using Task = std::function<void()>;

  RunLoop();
  ~RunLoop();
  RunLoop(const RunLoop&) = delete;
  RunLoop& operator=(const RunLoop&) = delete;

  // The calling thread's loop (made on first use).
  static std::shared_ptr<RunLoop> current();
  // The main thread's loop. The first thread to ask becomes the main thread.
  static std::shared_ptr<RunLoop> main();
  // Makes the calling thread the main thread with a fresh main loop (tests, the host).
  static void resetMain();
  static bool isMainThread();

  // Thread-safe: queues a task and wakes the loop.
  void post(Task task);
  // One-shot timer on this loop.
  std::shared_ptr<Timer> postAfter(Duration delay, Task task);

  // Runs until stop().
  void run();
  // Runs until the condition holds or the real-time limit passes; answers the condition.
  bool runUntil(const std::function<bool()>& done, Duration realLimit = std::chrono::seconds(10));
  // Runs every ready task and due timer once, waiting at most realWait for the first.
  // Answers the number of tasks and timers run.
  size_t runOnce(Duration realWait = Duration::zero());
  // Runs ready tasks and due timers until none are left (no waiting).
  size_t drain();
  void stop();

  bool isRunning() const { return running_.load(); }
  // True when the calling thread is the one this loop belongs to.
  bool isCurrent() const;
  std::thread::id ownerThread() const { return owner_; }
  size_t pendingTasks() const;
  size_t timerCount() const;

  // Timer scheduling (used by Timer).
  void addTimer(const std::shared_ptr<Timer>& timer);
  void removeTimer(Timer* timer);
  void rescheduleTimer(const std::shared_ptr<Timer>& timer);

  // For the manual clock: the earliest timer's fire date, and firing every due timer.
  std::optional<MonoTime> nextFireDate() const;
  size_t fireDueTimers();
  // Runs due timers on the loop's own thread and waits for them (manual clock stepping).
  void fireDueTimersOnOwnerAndWait();

 private:
  friend class Timer;
  struct TimerKey {
    MonoTime fire;
    uint64_t seq;
    bool operator<(const TimerKey& o) const { return fire < o.fire || (fire == o.fire && seq < o.seq); }
  };

  bool runOneTask();
  void waitForWork(std::unique_lock<std::mutex>& lock, std::optional<std::chrono::steady_clock::time_point> realDeadline);

  mutable std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<Task> tasks_;
  std::map<TimerKey, std::shared_ptr<Timer>> timers_;
  uint64_t nextSeq_ = 0;
  std::atomic<bool> running_{false};
  std::atomic<int> depth_{0};
  bool stopRequested_ = false;
  std::thread::id owner_;
  uint64_t wakeups_ = 0;
};

}  // namespace platform
