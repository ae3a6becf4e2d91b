#include "platform/foundation/RunLoop.h"

#include <algorithm>
#include <vector>

#include "platform/foundation/Log.h"
#include "platform/foundation/Timer.h"

namespace platform {

namespace {
std::mutex gRegistryMutex;
std::vector<std::weak_ptr<RunLoop>>& registry() {
  static std::vector<std::weak_ptr<RunLoop>> loops;
  return loops;
}

std::mutex gMainMutex;
std::shared_ptr<RunLoop> gMainLoop;
std::thread::id gMainThread;

thread_local std::shared_ptr<RunLoop> tCurrentLoop;

std::shared_ptr<RunLoop> makeRegisteredLoop() {
  auto loop = std::make_shared<RunLoop>();
  std::lock_guard lock(gRegistryMutex);
  auto& loops = registry();
  std::erase_if(loops, [](const std::weak_ptr<RunLoop>& w) { return w.expired(); });
  loops.push_back(loop);
  return loop;
}
}  // namespace

std::vector<std::shared_ptr<RunLoop>> liveRunLoops() {
  std::vector<std::shared_ptr<RunLoop>> out;
  std::lock_guard lock(gRegistryMutex);
  for (auto& w : registry())
    if (auto l = w.lock()) out.push_back(std::move(l));
  return out;
}

RunLoop::RunLoop() : owner_(std::this_thread::get_id()) {}

RunLoop::~RunLoop() {
  // Timers hold only a weak reference back; make sure none fires into a dead loop.
  std::map<TimerKey, std::shared_ptr<Timer>> timers;
  {
    std::lock_guard lock(mutex_);
    timers.swap(timers_);
  }
}

std::shared_ptr<RunLoop> RunLoop::current() {
  if (!tCurrentLoop) {
    {
      std::lock_guard lock(gMainMutex);
      if (gMainLoop && gMainThread == std::this_thread::get_id()) {
        tCurrentLoop = gMainLoop;
        return tCurrentLoop;
      }
    }
    tCurrentLoop = makeRegisteredLoop();
  }
  return tCurrentLoop;
}

std::shared_ptr<RunLoop> RunLoop::main() {
  std::lock_guard lock(gMainMutex);
  if (!gMainLoop) {
    gMainThread = std::this_thread::get_id();
    if (tCurrentLoop) {
      gMainLoop = tCurrentLoop;
    } else {
      gMainLoop = makeRegisteredLoop();
      tCurrentLoop = gMainLoop;
    }
  }
  return gMainLoop;
}

void RunLoop::resetMain() {
  std::lock_guard lock(gMainMutex);
  gMainThread = std::this_thread::get_id();
  gMainLoop = makeRegisteredLoop();
  tCurrentLoop = gMainLoop;
}

bool RunLoop::isMainThread() {
  std::lock_guard lock(gMainMutex);
  if (!gMainLoop) return false;
  return gMainThread == std::this_thread::get_id();
}

bool RunLoop::isCurrent() const { return owner_ == std::this_thread::get_id(); }

void RunLoop::post(Task task) {
  {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
    wakeups_++;
  }
  cv_.notify_all();
}

std::shared_ptr<Timer> RunLoop::postAfter(Duration delay, Task task) {
  auto timer = Timer::create(delay, false, std::move(task));
  timer->schedule(shared_from_this());
  return timer;
}

size_t RunLoop::pendingTasks() const {
  std::lock_guard lock(mutex_);
  return tasks_.size();
}

size_t RunLoop::timerCount() const {
  std::lock_guard lock(mutex_);
  return timers_.size();
}

void RunLoop::addTimer(const std::shared_ptr<Timer>& timer) {
  {
    std::lock_guard lock(mutex_);
    timers_[TimerKey{timer->fireDate(), nextSeq_++}] = timer;
    wakeups_++;
  }
  cv_.notify_all();
}

void RunLoop::removeTimer(Timer* timer) {
  std::shared_ptr<Timer> keep;  // released outside the lock
  std::lock_guard lock(mutex_);
  for (auto it = timers_.begin(); it != timers_.end(); ++it) {
    if (it->second.get() == timer) {
      keep = std::move(it->second);
      timers_.erase(it);
      break;
    }
  }
}

void RunLoop::rescheduleTimer(const std::shared_ptr<Timer>& timer) {
  {
    std::lock_guard lock(mutex_);
    for (auto it = timers_.begin(); it != timers_.end(); ++it) {
      if (it->second == timer) {
        timers_.erase(it);
        break;
      }
    }
    timers_[TimerKey{timer->fireDate(), nextSeq_++}] = timer;
    wakeups_++;
  }
  cv_.notify_all();
}

std::optional<MonoTime> RunLoop::nextFireDate() const {
  std::lock_guard lock(mutex_);
  if (timers_.empty()) return std::nullopt;
  return timers_.begin()->first.fire;
}

size_t RunLoop::fireDueTimers() {
  size_t fired = 0;
  // Only timers due at the start fire in this pass; a repeating timer rescheduled into the past
  // waits for the next pass.
  MonoTime now = Clock::now();
  uint64_t seqLimit;
  {
    std::lock_guard lock(mutex_);
    seqLimit = nextSeq_;
  }
  for (;;) {
    std::shared_ptr<Timer> timer;
    {
      std::lock_guard lock(mutex_);
      auto it = std::find_if(timers_.begin(), timers_.end(), [&](const auto& e) {
        return e.first.fire <= now && e.first.seq < seqLimit;
      });
      if (it == timers_.end() || it->first.fire > now) break;
      timer = it->second;
      timers_.erase(it);
    }
    timer->fireFromLoop();
    fired++;
  }
  return fired;
}

void RunLoop::fireDueTimersOnOwnerAndWait() {
  auto done = std::make_shared<std::pair<std::mutex, std::condition_variable>>();
  auto finished = std::make_shared<bool>(false);
  post([this, done, finished] {
    fireDueTimers();
    std::lock_guard lock(done->first);
    *finished = true;
    done->second.notify_all();
  });
  std::unique_lock lock(done->first);
  if (!done->second.wait_for(lock, std::chrono::seconds(10), [&] { return *finished; })) {
    TWYN_LOG_ERROR("manual clock: a run loop did not fire its timers within 10 s");
  }
}

bool RunLoop::runOneTask() {
  Task task;
  {
    std::lock_guard lock(mutex_);
    if (tasks_.empty()) return false;
    task = std::move(tasks_.front());
    tasks_.pop_front();
  }
  task();
  return true;
}

void RunLoop::waitForWork(std::unique_lock<std::mutex>& lock,
                          std::optional<std::chrono::steady_clock::time_point> realDeadline) {
  if (!tasks_.empty() || stopRequested_) return;
  uint64_t seen = wakeups_;
  auto woken = [&] { return wakeups_ != seen || stopRequested_; };
  std::optional<std::chrono::steady_clock::time_point> deadline = realDeadline;
  Clock& clock = Clock::current();
  if (!timers_.empty() && !clock.isManual()) {
    MonoTime next = timers_.begin()->first.fire;
    auto wait = next - clock.monotonicNow();
    auto timerDeadline = std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(wait);
    if (!deadline || timerDeadline < *deadline) deadline = timerDeadline;
  }
  if (deadline) {
    cv_.wait_until(lock, *deadline, woken);
  } else {
    cv_.wait(lock, woken);
  }
}

size_t RunLoop::runOnce(Duration realWait) {
  depth_++;
  running_ = true;
  size_t count = 0;
  {
    std::unique_lock lock(mutex_);
    bool due = !timers_.empty() && timers_.begin()->first.fire <= Clock::now();
    if (tasks_.empty() && !due && realWait > Duration::zero()) {
      waitForWork(lock, std::chrono::steady_clock::now() +
                            std::chrono::duration_cast<std::chrono::steady_clock::duration>(realWait));
    }
  }
  size_t n;
  {
    std::lock_guard lock(mutex_);
    n = tasks_.size();
  }
  // Tasks posted while these run wait for the next pass, so a self-reposting task cannot starve timers.
  for (size_t i = 0; i < n && runOneTask(); ++i) count++;
  count += fireDueTimers();
  if (--depth_ == 0) running_ = false;
  return count;
}

size_t RunLoop::drain() {
  size_t total = 0;
  for (;;) {
    size_t n = runOnce();
    if (n == 0) break;
    total += n;
  }
  return total;
}

void RunLoop::run() {
  depth_++;
  running_ = true;
  for (;;) {
    {
      std::unique_lock lock(mutex_);
      if (stopRequested_) {
        stopRequested_ = false;
        break;
      }
      bool due = !timers_.empty() && timers_.begin()->first.fire <= Clock::now();
      if (!due) waitForWork(lock, std::nullopt);
      if (stopRequested_) {
        stopRequested_ = false;
        break;
      }
    }
    size_t n;
    {
      std::lock_guard lock(mutex_);
      n = tasks_.size();
    }
    for (size_t i = 0; i < n && runOneTask(); ++i) {
    }
    fireDueTimers();
  }
  if (--depth_ == 0) running_ = false;
}

bool RunLoop::runUntil(const std::function<bool()>& done, Duration realLimit) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(realLimit);
  depth_++;
  running_ = true;
  bool result = done();
  while (!result) {
    auto now = std::chrono::steady_clock::now();
    if (now >= deadline) break;
    {
      std::unique_lock lock(mutex_);
      bool due = !timers_.empty() && timers_.begin()->first.fire <= Clock::now();
      if (!due) waitForWork(lock, deadline);
      stopRequested_ = false;
    }
    size_t n;
    {
      std::lock_guard lock(mutex_);
      n = tasks_.size();
    }
    for (size_t i = 0; i < n && runOneTask(); ++i) {
      if (done()) break;
    }
    fireDueTimers();
    result = done();
  }
  if (--depth_ == 0) running_ = false;
  return result;
}

void RunLoop::stop() {
  {
    std::lock_guard lock(mutex_);
    stopRequested_ = true;
    wakeups_++;
  }
  cv_.notify_all();
}

}  // namespace platform
