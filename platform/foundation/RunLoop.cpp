#include "platform/foundation/RunLoop.h"

#include <linux/futex.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <ctime>
#include <utility>
#include <vector>

#include "platform/foundation/Immortal.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Timer.h"

namespace platform {

namespace {
// The run loop's sleep: waits while the word still holds the value, until woken or until the
// absolute CLOCK_MONOTONIC time (none: no limit). Answers true when the time passed.
bool runLoopFutexWaitUntil(std::atomic<uint32_t>& word, uint32_t value, const timespec* until) {
  static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t));
  const long result = ::syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAIT_BITSET_PRIVATE, value,
                                until, nullptr, FUTEX_BITSET_MATCH_ANY);
  return result != 0 && errno == ETIMEDOUT;
}

void runLoopFutexWakeAll(std::atomic<uint32_t>& word) {
  ::syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
}

std::mutex gRegistryMutex;
std::vector<std::weak_ptr<RunLoop>>& registry() {
  static Immortal<std::vector<std::weak_ptr<RunLoop>>> loops;
  return *loops;
}

std::mutex gMainMutex;
// Never destroyed: threads may still use it while the process exits.
constinit Immortal<std::shared_ptr<RunLoop>> gMainLoopHolder;
constinit std::shared_ptr<RunLoop>& gMainLoop = *gMainLoopHolder;
std::thread::id gMainThread;
// The main thread once a main loop exists (written with gMainThread, under gMainMutex): read
// without the lock by isMainThread(), which every log line asks.
std::atomic<std::thread::id> gMainThreadSeen{};

// Manual-clock steps waiting for an answer from another thread's loop wait here; every answer, and
// every loop that stops being run, wakes them.
std::mutex gStepMutex;
// Never destroyed: threads may still use it while the process exits.
Immortal<std::condition_variable> gStepCvHolder;
std::condition_variable& gStepCv = *gStepCvHolder;

void wakeStepWaiters() {
  { std::lock_guard lock(gStepMutex); }
  gStepCv.notify_all();
}

// Set while a thread waiting for a step fires its own loop's due timers for another step.
thread_local bool tServingSteps = false;

// How long a step waits for a loop's answer before it goes on without it: a loop in the middle of
// a pass may be busy with a long task; one between passes is normally about to start its next.
constexpr auto kStepLimitInPass = std::chrono::seconds(10);
constexpr auto kStepLimitBetweenPasses = std::chrono::seconds(2);

std::shared_ptr<RunLoop> makeRegisteredLoop() {
  auto loop = std::make_shared<RunLoop>();
  std::lock_guard lock(gRegistryMutex);
  auto& loops = registry();
  std::erase_if(loops, [](const std::weak_ptr<RunLoop>& w) { return w.expired(); });
  loops.push_back(loop);
  return loop;
}
}  // namespace

// The calling thread's loop; tells the loop when the thread ends.
struct RunLoop::CurrentHolder {
  std::shared_ptr<RunLoop> loop;
  ~CurrentHolder() {
    if (loop) loop->ownerLeft();
  }
};

RunLoop::CurrentHolder& RunLoop::currentHolder() {
  thread_local CurrentHolder holder;
  return holder;
}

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
  if (wakeFd_ >= 0) ::close(wakeFd_);
}

std::shared_ptr<RunLoop> RunLoop::current() {
  auto& current = currentHolder().loop;
  if (!current) {
    {
      std::lock_guard lock(gMainMutex);
      if (gMainLoop && gMainThread == std::this_thread::get_id()) {
        current = gMainLoop;
        return current;
      }
    }
    current = makeRegisteredLoop();
  }
  return current;
}

std::shared_ptr<RunLoop> RunLoop::main() {
  std::lock_guard lock(gMainMutex);
  if (!gMainLoop) {
    gMainThread = std::this_thread::get_id();
    gMainThreadSeen.store(gMainThread, std::memory_order_release);
    if (currentHolder().loop) {
      gMainLoop = currentHolder().loop;
    } else {
      gMainLoop = makeRegisteredLoop();
      currentHolder().loop = gMainLoop;
    }
  }
  return gMainLoop;
}

void RunLoop::resetMain() {
  std::shared_ptr<RunLoop> replaced;
  {
    std::lock_guard lock(gMainMutex);
    gMainThread = std::this_thread::get_id();
    gMainThreadSeen.store(gMainThread, std::memory_order_release);
    replaced = std::move(currentHolder().loop);
    gMainLoop = makeRegisteredLoop();
    currentHolder().loop = gMainLoop;
  }
  // Nothing runs the replaced loop again: no step waits for it.
  if (replaced) replaced->ownerLeft();
}

RunLoop::ParkScope::ParkScope() : loop_(currentHolder().loop) {
  if (!loop_) return;
  bool waitable;
  {
    std::lock_guard lock(loop_->mutex_);
    waitable = loop_->stepWaitableLocked();
    loop_->parked_++;
  }
  if (waitable) wakeStepWaiters();
}

RunLoop::ParkScope::~ParkScope() {
  if (!loop_) return;
  std::lock_guard lock(loop_->mutex_);
  loop_->parked_--;
}

void RunLoop::parkCurrent() {
  auto& loop = currentHolder().loop;
  if (!loop) return;
  bool was;
  {
    std::lock_guard lock(loop->mutex_);
    was = loop->attended_;
    loop->attended_ = false;
  }
  if (was) wakeStepWaiters();
}

RunLoop::AdvanceScope::AdvanceScope() : loop_(currentHolder().loop) {
  if (!loop_) return;
  std::lock_guard lock(loop_->mutex_);
  loop_->advancing_++;
}

RunLoop::AdvanceScope::~AdvanceScope() {
  if (!loop_) return;
  std::lock_guard lock(loop_->mutex_);
  loop_->advancing_--;
}

void RunLoop::ownerLeft() {
  {
    std::lock_guard lock(mutex_);
    ownerGone_ = true;
    attended_ = false;
  }
  wakeStepWaiters();
}

bool RunLoop::isMainThread() {
  return gMainThreadSeen.load(std::memory_order_acquire) == std::this_thread::get_id();
}

bool RunLoop::isCurrent() const {
  return owner_ == std::this_thread::get_id();
}

void RunLoop::post(Task task) {
  {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
    wakeups_++;
  }
  wakeWaiter();
}

uint64_t RunLoop::addSource(int fd, short events, SourceHandler handler) {
  uint64_t id;
  {
    std::lock_guard lock(mutex_);
    if (wakeFd_ < 0) wakeFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    id = nextSourceId_++;
    sources_[id] = Source{fd, events, false, std::make_shared<SourceHandler>(std::move(handler))};
    wakeups_++;
  }
  wakeWaiter();
  return id;
}

void RunLoop::setSourceEvents(uint64_t id, short events) {
  {
    std::lock_guard lock(mutex_);
    auto it = sources_.find(id);
    if (it == sources_.end() || it->second.events == events) return;
    it->second.events = events;
    wakeups_++;
  }
  wakeWaiter();
}

void RunLoop::removeSource(uint64_t id) {
  std::shared_ptr<SourceHandler> handler;  // let go outside the lock
  {
    std::lock_guard lock(mutex_);
    auto it = sources_.find(id);
    if (it == sources_.end()) return;
    handler = std::move(it->second.handler);
    sources_.erase(it);
    wakeups_++;
  }
  wakeWaiter();
}

void RunLoop::queueReadySource(uint64_t id, short revents) {
  auto it = sources_.find(id);
  if (it == sources_.end() || it->second.queued) return;
  // The events may have changed while the poll ran: only what is still asked counts.
  if (it->second.events == 0) return;
  revents = static_cast<short>(revents & (it->second.events | POLLERR | POLLHUP | POLLNVAL));
  if (revents == 0) return;
  it->second.queued = true;
  // Runs on this loop, which outlives its own tasks.
  tasks_.push_back([this, id, revents] {
    std::shared_ptr<SourceHandler> handler;
    {
      std::lock_guard lock(mutex_);
      auto found = sources_.find(id);
      if (found == sources_.end()) return;
      found->second.queued = false;
      if (found->second.events == 0) return;  // set aside since
      handler = found->second.handler;
    }
    (*handler)(revents);
  });
  wakeups_++;
}

void RunLoop::pollSources(std::unique_lock<std::mutex>& lock,
                          std::optional<std::chrono::steady_clock::time_point> realDeadline, bool block) {
  // The lists are kept between polls; a second thread polling the same loop meanwhile (a loop
  // run from two threads) makes its own.
  std::vector<pollfd> ownFds;
  std::vector<uint64_t> ownIds;
  const bool shared = !pollListsBusy_;
  std::vector<pollfd>& fds = shared ? pollFds_ : ownFds;
  std::vector<uint64_t>& ids = shared ? pollIds_ : ownIds;
  fds.clear();
  ids.clear();
  if (block) {
    fds.push_back(pollfd{wakeFd_.load(), POLLIN, 0});
    ids.push_back(0);
  }
  for (const auto& [id, source] : sources_) {
    if (source.queued || source.events == 0) continue;
    fds.push_back(pollfd{source.fd, source.events, 0});
    ids.push_back(id);
  }
  const auto now = std::chrono::steady_clock::now();
  lastGlance_ = now;
  if (fds.empty()) return;
  timespec timeout{};
  timespec* limit = &timeout;
  if (block) {
    if (realDeadline) {
      const auto left = std::max<std::chrono::steady_clock::duration>(*realDeadline - now, {});
      const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(left);
      timeout.tv_sec = static_cast<time_t>(seconds.count());
      timeout.tv_nsec = static_cast<long>(std::chrono::duration_cast<std::chrono::nanoseconds>(left - seconds).count());
    } else {
      limit = nullptr;
    }
    pollers_.fetch_add(1);
  }
  if (shared) pollListsBusy_ = true;
  lock.unlock();
  const int ready = ::ppoll(fds.data(), fds.size(), limit, nullptr);
  if (block && ready > 0 && (fds[0].revents & POLLIN)) {
    uint64_t count = 0;
    [[maybe_unused]] ssize_t n = ::read(fds[0].fd, &count, sizeof count);
  }
  lock.lock();
  if (shared) pollListsBusy_ = false;
  if (block) pollers_.fetch_sub(1);
  if (ready <= 0) return;
  for (size_t i = block ? 1 : 0; i < fds.size(); ++i) {
    if (fds[i].revents != 0) queueReadySource(ids[i], fds[i].revents);
  }
}

void RunLoop::glanceAtSources(std::unique_lock<std::mutex>& lock, bool always) {
  if (sources_.empty()) return;
  if (!always && std::chrono::steady_clock::now() - lastGlance_ < std::chrono::milliseconds(1)) return;
  pollSources(lock, std::nullopt, false);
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
  wakeWaiter();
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
  wakeWaiter();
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
      auto it = std::find_if(timers_.begin(), timers_.end(),
                             [&](const auto& e) { return e.first.fire <= now && e.first.seq < seqLimit; });
      if (it == timers_.end() || it->first.fire > now) break;
      timer = it->second;
      firing_.push_back(it->first.fire);
      timers_.erase(it);
    }
    // Until its callback returns, a step from another thread still sees the timer as due.
    struct Fired {
      RunLoop& loop;
      ~Fired() {
        std::lock_guard lock(loop.mutex_);
        loop.firing_.pop_back();
      }
    } inFlight{*this};
    timer->fireFromLoop();
    fired++;
  }
  return fired;
}

std::optional<MonoTime> RunLoop::stepFireDate() const {
  std::lock_guard lock(mutex_);
  std::optional<MonoTime> next;
  if (!timers_.empty()) next = timers_.begin()->first.fire;
  // The owner's own timers in flight are the callbacks it is inside of: not due again. Nor are
  // those of an owner that is advancing the clock itself: they return once its advance is done,
  // which may wait for the caller.
  if (!isCurrent() && advancing_ == 0)
    for (MonoTime f : firing_)
      if (!next || f < *next) next = f;
  return next;
}

bool RunLoop::stepWaitableLocked() const {
  return attended_ && parked_ == 0 && !ownerGone_ && (stalledAt_ == 0 || answeredLocked(stalledAt_));
}

bool RunLoop::answeredLocked(uint64_t step) const {
  return step <= fireAnswered_ || answeredAbove_.count(step) != 0;
}

bool RunLoop::unhandledStepLocked() const {
  uint64_t handled = fireAnswered_;
  if (!handling_.empty()) handled = std::max(handled, handling_.back());
  if (!answeredAbove_.empty()) handled = std::max(handled, *answeredAbove_.rbegin());
  return fireRequested_ > handled;
}

bool RunLoop::isSteppable() const {
  std::lock_guard lock(mutex_);
  return stepWaitableLocked();
}

void RunLoop::oweDueTimers() {
  std::lock_guard lock(mutex_);
  owed_ = true;
}

size_t RunLoop::fireDueTimersAndAnswer() {
  // A firing answers the steps asked before it started once its callbacks have returned. One
  // nested in a timer callback (that advances the clock or runs the loop) leaves them to the
  // firing it is nested in, since that callback has not returned yet; except when its thread
  // waits for another loop's answer meanwhile: then it answers the steps not held by an enclosing
  // firing, for the thread that asked may be the one it waits for.
  const bool answerNested = std::exchange(tServingSteps, false);
  {
    std::lock_guard lock(mutex_);
    handling_.push_back(fireRequested_);
    owed_ = false;
  }
  struct Answer {
    RunLoop& loop;
    bool answerNested;
    size_t fired = 0;
    ~Answer() {
      bool answered = false;
      {
        std::lock_guard lock(loop.mutex_);
        uint64_t asked = loop.handling_.back();
        loop.handling_.pop_back();
        if (loop.handling_.empty()) {
          answered = asked > loop.fireAnswered_;
          loop.fireAnswered_ = std::max(loop.fireAnswered_, asked);
          while (!loop.answeredAbove_.empty() && *loop.answeredAbove_.begin() <= loop.fireAnswered_ + 1) {
            loop.fireAnswered_ = std::max(loop.fireAnswered_, *loop.answeredAbove_.begin());
            loop.answeredAbove_.erase(loop.answeredAbove_.begin());
          }
        } else if (answerNested) {
          for (uint64_t step = std::max(loop.handling_.back(), loop.fireAnswered_) + 1; step <= asked; ++step)
            answered |= loop.answeredAbove_.insert(step).second;
        }
        if (answered) loop.lastAnswerFired_ = fired;
      }
      if (answered) wakeStepWaiters();
    }
  } answer{*this, answerNested};
  answer.fired = fireDueTimers();
  return answer.fired;
}

void RunLoop::beginPass() {
  bool owed;
  {
    std::lock_guard lock(mutex_);
    attended_ = true;
    owed = owed_ || unhandledStepLocked();
  }
  if (owed) fireDueTimersAndAnswer();
}

std::optional<size_t> RunLoop::fireDueTimersOnOwner() {
  if (isCurrent()) return fireDueTimersAndAnswer();
  uint64_t asked;
  {
    std::lock_guard lock(mutex_);
    if (!stepWaitableLocked()) {
      owed_ = true;
      return std::nullopt;
    }
    asked = ++fireRequested_;
    wakeups_++;
  }
  wakeWaiter();
  // Another thread stepping the calling thread's loop meanwhile waits here too.
  wakeStepWaiters();

  std::shared_ptr<RunLoop> own = currentHolder().loop;
  if (own.get() == this) own.reset();
  const auto askedAt = std::chrono::steady_clock::now();
  std::unique_lock stepLock(gStepMutex);
  for (;;) {
    bool inPass;
    {
      std::lock_guard lock(mutex_);
      if (answeredLocked(asked)) return lastAnswerFired_;
      if (!stepWaitableLocked()) {
        owed_ = true;
        return std::nullopt;
      }
      inPass = depth_.load() > 0;
    }
    bool ownAsked = false;
    if (own) {
      std::lock_guard lock(own->mutex_);
      ownAsked = own->unhandledStepLocked();
    }
    if (ownAsked) {
      stepLock.unlock();
      tServingSteps = true;
      own->fireDueTimersAndAnswer();
      stepLock.lock();
      continue;
    }
    auto deadline = askedAt + (inPass ? std::chrono::steady_clock::duration(kStepLimitInPass)
                                      : std::chrono::steady_clock::duration(kStepLimitBetweenPasses));
    if (std::chrono::steady_clock::now() >= deadline) {
      {
        std::lock_guard lock(mutex_);
        if (answeredLocked(asked)) return lastAnswerFired_;
        // Left behind until it answers: later steps do not wait for it again.
        stalledAt_ = asked;
        owed_ = true;
      }
      stepLock.unlock();
      TWYN_LOG_ERROR("manual clock: a run loop did not fire its timers within {} s; going on without it",
                     inPass ? kStepLimitInPass.count() : kStepLimitBetweenPasses.count());
      return std::nullopt;
    }
    gStepCv.wait_until(stepLock, deadline);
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
  // A pass nested in a firing (inside a timer callback) leaves the steps to that firing.
  if (!tasks_.empty() || stopRequested_ || (unhandledStepLocked() && handling_.empty())) {
    glanceAtSources(lock, false);
    return;
  }
  uint64_t seen = wakeups_;
  auto woken = [&] { return wakeups_ != seen || stopRequested_; };
  std::optional<std::chrono::steady_clock::time_point> deadline = realDeadline;
  Clock& clock = Clock::current();
  if (!timers_.empty() && !clock.isManual()) {
    MonoTime next = timers_.begin()->first.fire;
    auto wait = next - clock.monotonicNow();
    auto timerDeadline =
        std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(wait);
    if (!deadline || timerDeadline < *deadline) deadline = timerDeadline;
  }
  // The thread sleeps at once, without spinning on the queue first. A spin (tried with windows
  // of 10-30 us, with and without pause instructions and yields) made the request round trip
  // slower on a small virtual machine: the spinning thread keeps its processor busy, so the
  // thread it has just woken (the main thread, given a reply) is placed on another processor,
  // which has to be woken from its halt first, at far more cost than the futex call the spin
  // saved.
  if (!sources_.empty()) {
    // The descriptors are waited for with the tasks: poll, woken through the eventfd.
    while (!woken()) {
      pollSources(lock, deadline, true);
      if (deadline && std::chrono::steady_clock::now() >= *deadline) return;
    }
    return;
  }
  while (!woken()) {
    const uint32_t word = wakeWord_.load();
    sleepers_.fetch_add(1);
    lock.unlock();
    bool timedOut = false;
    if (deadline) {
      // An absolute time on CLOCK_MONOTONIC, the steady clock's.
      const auto since = deadline->time_since_epoch();
      const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since);
      timespec at{};
      at.tv_sec = static_cast<time_t>(seconds.count());
      at.tv_nsec = static_cast<long>(std::chrono::duration_cast<std::chrono::nanoseconds>(since - seconds).count());
      if (at.tv_sec < 0) at = timespec{};
      timedOut = runLoopFutexWaitUntil(wakeWord_, word, &at);
    } else {
      runLoopFutexWaitUntil(wakeWord_, word, nullptr);
    }
    lock.lock();
    sleepers_.fetch_sub(1);
    if (timedOut || (deadline && std::chrono::steady_clock::now() >= *deadline)) return;
  }
}

void RunLoop::wakeWaiter() {
  wakeWord_.fetch_add(1);
  if (sleepers_.load() > 0) runLoopFutexWakeAll(wakeWord_);
  if (pollers_.load() > 0) {
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(wakeFd_.load(), &one, sizeof one);
  }
}

size_t RunLoop::runOnce(Duration realWait) {
  depth_++;
  running_ = true;
  beginPass();
  size_t count = 0;
  {
    std::unique_lock lock(mutex_);
    bool due = !timers_.empty() && timers_.begin()->first.fire <= Clock::now();
    if (tasks_.empty() && !due && realWait > Duration::zero()) {
      waitForWork(lock, std::chrono::steady_clock::now() +
                            std::chrono::duration_cast<std::chrono::steady_clock::duration>(realWait));
    } else {
      glanceAtSources(lock, realWait == Duration::zero());
    }
  }
  size_t n;
  {
    std::lock_guard lock(mutex_);
    n = tasks_.size();
  }
  // Tasks posted while these run wait for the next pass, so a self-reposting task cannot starve timers.
  for (size_t i = 0; i < n && runOneTask(); ++i) count++;
  count += fireDueTimersAndAnswer();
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
    beginPass();
    {
      std::unique_lock lock(mutex_);
      if (stopRequested_) {
        stopRequested_ = false;
        break;
      }
      bool due = !timers_.empty() && timers_.begin()->first.fire <= Clock::now();
      if (!due) {
        waitForWork(lock, std::nullopt);
      } else {
        glanceAtSources(lock, false);
      }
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
    fireDueTimersAndAnswer();
  }
  if (--depth_ == 0) running_ = false;
}

bool RunLoop::runUntil(const std::function<bool()>& done, Duration realLimit) {
  auto deadline =
      std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(realLimit);
  depth_++;
  running_ = true;
  beginPass();
  bool result = done();
  while (!result) {
    auto now = std::chrono::steady_clock::now();
    if (now >= deadline) break;
    {
      std::unique_lock lock(mutex_);
      bool due = !timers_.empty() && timers_.begin()->first.fire <= Clock::now();
      if (!due) {
        waitForWork(lock, deadline);
      } else {
        glanceAtSources(lock, false);
      }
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
    fireDueTimersAndAnswer();
    result = done();
    if (!result) beginPass();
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
  wakeWaiter();
}

}  // namespace platform
