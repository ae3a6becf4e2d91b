#include "platform/foundation/Clock.h"

#include <atomic>
#include <vector>

#include "platform/foundation/Date.h"
#include "platform/foundation/RunLoop.h"

namespace platform {

namespace {
std::mutex gClockMutex;
std::shared_ptr<Clock> gClockHolder;
std::atomic<Clock*> gClock{nullptr};

RealClock& realClock() {
  static RealClock clock;
  return clock;
}
}  // namespace

// Defined in RunLoop.cpp: every live loop, for the manual clock's stepping.
std::vector<std::shared_ptr<RunLoop>> liveRunLoops();

Clock& Clock::current() {
  Clock* c = gClock.load(std::memory_order_acquire);
  return c ? *c : realClock();
}

double Clock::timeIntervalSinceReferenceDate() { return wallTime() - kReferenceDateOffset; }

void Clock::install(std::shared_ptr<Clock> clock) {
  std::lock_guard lock(gClockMutex);
  // The previous clock stays alive for the process: another thread may still hold a reference.
  static std::vector<std::shared_ptr<Clock>> retired;
  if (gClockHolder) retired.push_back(gClockHolder);
  gClockHolder = std::move(clock);
  gClock.store(gClockHolder.get(), std::memory_order_release);
}

void Clock::useRealClock() { install(nullptr); }

MonoTime RealClock::monotonicNow() const {
  return std::chrono::time_point_cast<Duration>(std::chrono::steady_clock::now());
}

double RealClock::wallNow() const {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

ManualClock::ManualClock(double wallStart) : wallStart_(wallStart) {}

MonoTime ManualClock::monotonicNow() const {
  std::lock_guard lock(mutex_);
  // Starts one hour after the epoch of the steady clock so "now minus a little" stays positive.
  return MonoTime(std::chrono::hours(1) + elapsed_);
}

double ManualClock::wallNow() const {
  std::lock_guard lock(mutex_);
  return wallStart_ + toSeconds(elapsed_ + wallOffset_);
}

void ManualClock::setWallTime(double secondsSince1970) {
  std::lock_guard lock(mutex_);
  wallOffset_ = seconds(secondsSince1970 - wallStart_) - elapsed_;
}

void ManualClock::advance(Duration d) {
  MonoTime target = monotonicNow() + d;
  for (;;) {
    // The earliest due timer among loops that can run it now: the caller's own loop, or a loop
    // its thread is running.
    auto loops = liveRunLoops();
    std::optional<MonoTime> next;
    for (auto& loop : loops) {
      if (!loop->isCurrent() && !loop->isRunning()) continue;
      auto f = loop->nextFireDate();
      if (f && (!next || *f < *next)) next = f;
    }
    if (!next || *next > target) break;
    {
      std::lock_guard lock(mutex_);
      MonoTime now(std::chrono::hours(1) + elapsed_);
      if (*next > now) elapsed_ += *next - now;
    }
    size_t fired = 0;
    for (auto& loop : loops) {
      auto f = loop->nextFireDate();
      if (!f || *f > monotonicNow()) continue;
      if (loop->isCurrent()) {
        fired += loop->fireDueTimers();
      } else if (loop->isRunning()) {
        loop->fireDueTimersOnOwnerAndWait();
        fired++;
      }
    }
    if (fired == 0) break;  // nothing could run (e.g. a loop stopped meanwhile)
  }
  std::lock_guard lock(mutex_);
  MonoTime now(std::chrono::hours(1) + elapsed_);
  if (target > now) elapsed_ += target - now;
}

ManualClockScope::ManualClockScope(double wallStart) : clock_(std::make_shared<ManualClock>(wallStart)) {
  Clock::install(clock_);
}

ManualClockScope::~ManualClockScope() { Clock::useRealClock(); }

}  // namespace platform
