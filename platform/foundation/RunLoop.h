#pragma once
// platform::RunLoop: one per thread. Executes posted tasks and timers in order. Socket and URL
// events arrive as posted tasks from the I/O layer, so everything a thread owns runs on its loop.
//
// Under a manual clock, advance() steps every loop that is being run through its due timers, in
// fire-date order. A loop counts as being run from its first pass until its thread leaves it:
// the thread ends, parks (ParkScope: a blocking wait on other work), or goes idle between jobs
// (parkCurrent()). Between two passes of a loop that is run in passes it still counts, so
// advance() waits for its next pass. A loop that is not being run is not waited for; the timers
// that came due meanwhile fire first thing on its next pass.

#include <poll.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <vector>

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

  // Descriptor sources. While a source is registered, the loop's thread waits for its descriptor
  // as well as for tasks and timers (poll(2)), and runs the handler as one of its own tasks when
  // the descriptor is ready for the events asked (POLLIN, POLLOUT); the handler gets the flags
  // that were ready (POLLERR and POLLHUP included). Readiness is level-triggered: a handler that
  // leaves the condition as it was runs again on the next pass, so a source that must wait drops
  // its events (setSourceEvents(id, 0)). A loop kept busy still looks at its descriptors about
  // once a millisecond. Thread-safe; once setSourceEvents(id, 0) or removeSource() returns, the
  // handler is not run again until asked (one already running may still be running).
  using SourceHandler = std::function<void(short revents)>;
  uint64_t addSource(int fd, short events, SourceHandler handler);
  void setSourceEvents(uint64_t id, short events);
  void removeSource(uint64_t id);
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

  // The calling thread blocks on other work (a synchronous wait on another thread) while this
  // lasts, and does not run its loop: a stepping manual clock does not wait for that loop.
  class ParkScope {
   public:
    ParkScope();
    ~ParkScope();
    ParkScope(const ParkScope&) = delete;
    ParkScope& operator=(const ParkScope&) = delete;

   private:
    std::shared_ptr<RunLoop> loop_;
  };
  // The calling thread leaves its loop (if it has one) until it next runs it: a worker thread
  // between two jobs.
  static void parkCurrent();

  // True while the loop's thread is inside run(), runUntil(), runOnce() or drain().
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
  // True while advance() waits for this loop from another thread: it is being run (see above)
  // and has not kept an earlier step waiting past the limit.
  bool isSteppable() const;
  // Has the loop's own thread fire its due timers, and waits for that while the loop is being
  // run. Answers the number fired, or nothing when the loop is not being run (or stopped being
  // run meanwhile); its due timers then fire first thing on its next pass. While waiting, the
  // calling thread still fires its own loop's timers when another thread steps it.
  std::optional<size_t> fireDueTimersOnOwner();
  void fireDueTimersOnOwnerAndWait() { fireDueTimersOnOwner(); }

 private:
  friend class Timer;
  friend class ManualClock;
  struct CurrentHolder;
  // Marks the calling thread's loop while the thread advances a manual clock.
  class AdvanceScope {
   public:
    AdvanceScope();
    ~AdvanceScope();

   private:
    std::shared_ptr<RunLoop> loop_;
  };
  static CurrentHolder& currentHolder();
  struct TimerKey {
    MonoTime fire;
    uint64_t seq;
    bool operator<(const TimerKey& o) const { return fire < o.fire || (fire == o.fire && seq < o.seq); }
  };

  bool runOneTask();
  // Every pass starts here: the loop is being run again, and timers owed to a manual-clock step
  // fire before anything else.
  void beginPass();
  // Fires due timers and answers the manual-clock steps asked before.
  size_t fireDueTimersAndAnswer();
  bool stepWaitableLocked() const;
  bool answeredLocked(uint64_t step) const;
  // A step asked that no firing has taken up yet.
  bool unhandledStepLocked() const;
  // Due timers a step left to the loop's next pass.
  void oweDueTimers();
  // The earliest fire date a step must wait for: timers whose callbacks are still running on the
  // owner's thread count as due until they return.
  std::optional<MonoTime> stepFireDate() const;
  void ownerLeft();
  void waitForWork(std::unique_lock<std::mutex>& lock,
                   std::optional<std::chrono::steady_clock::time_point> realDeadline);
  // Wakes the loop's thread if it waits in waitForWork(). Called after wakeups_ changed, with
  // mutex_ released.
  void wakeWaiter();

  struct Source {
    int fd = -1;
    short events = 0;
    bool queued = false;  // its handler waits in tasks_
    std::shared_ptr<SourceHandler> handler;
  };
  // Polls the sources (and the wake-up descriptor) until one is ready, the loop is woken or the
  // deadline passes; a zero timeout only looks. Called with mutex_ held; queues the handlers of
  // the ready sources.
  void pollSources(std::unique_lock<std::mutex>& lock,
                   std::optional<std::chrono::steady_clock::time_point> realDeadline, bool block);
  // Looks at the sources without waiting when the loop has not done so for a while.
  void glanceAtSources(std::unique_lock<std::mutex>& lock, bool always);
  void queueReadySource(uint64_t id, short revents);

  mutable std::mutex mutex_;
  std::map<uint64_t, Source> sources_;
  std::vector<pollfd> pollFds_;    // the descriptors of the poll under way
  std::vector<uint64_t> pollIds_;  // their sources (0: the wake-up descriptor)
  bool pollListsBusy_ = false;     // a poll uses them (under mutex_)
  uint64_t nextSourceId_ = 1;
  std::atomic<int> wakeFd_{-1};  // an eventfd, made with the first source: a post wakes a poll through it
  std::atomic<int> pollers_{0};
  std::chrono::steady_clock::time_point lastGlance_{};
  // The loop's thread sleeps on this word (a futex) with mutex_ released: a post is one wake-up
  // call, and the woken thread takes mutex_ back without contention.
  std::atomic<uint32_t> wakeWord_{0};
  std::atomic<int> sleepers_{0};
  std::deque<Task> tasks_;
  std::map<TimerKey, std::shared_ptr<Timer>> timers_;
  uint64_t nextSeq_ = 0;
  std::atomic<bool> running_{false};
  std::atomic<int> depth_{0};
  bool stopRequested_ = false;
  std::thread::id owner_;
  uint64_t wakeups_ = 0;

  // Manual-clock stepping (under mutex_).
  bool attended_ = false;             // run since its thread last left it
  int parked_ = 0;                    // ParkScopes open on its thread
  bool ownerGone_ = false;            // its thread ended, or the loop was replaced as the main loop
  bool owed_ = false;                 // due timers skipped by a step: they fire first on the next pass
  uint64_t fireRequested_ = 0;        // steps asked, numbered from 1
  uint64_t fireAnswered_ = 0;         // every step up to this one is answered
  std::set<uint64_t> answeredAbove_;  // answered steps above that
  std::vector<uint64_t> handling_;    // per firing in progress (nested): the last step it answers
  uint64_t stalledAt_ = 0;            // the step that waited past the limit, until answered
  size_t lastAnswerFired_ = 0;
  int advancing_ = 0;             // advances of a manual clock in progress on its thread
  std::vector<MonoTime> firing_;  // fire dates of the timers whose callbacks are running
};

}  // namespace platform
