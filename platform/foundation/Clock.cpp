#include "platform/foundation/Clock.h"

#include <atomic>
#include <vector>

#include "platform/foundation/Date.h"
#include "platform/foundation/Immortal.h"
#include "platform/foundation/RunLoop.h"

namespace platform {

namespace {
std::mutex gClockMutex;
// Never destroyed: threads may still use it while the process exits.
constinit Immortal<std::shared_ptr<Clock>> gClockHolderHolder;
constinit std::shared_ptr<Clock>& gClockHolder = *gClockHolderHolder;
std::atomic<Clock*> gClock{nullptr};

RealClock& realClock() {
  static Immortal<RealClock> clock;
  return *clock;
}
}  // namespace

// Defined in RunLoop.cpp: every live loop, for the manual clock's stepping.
std::vector<std::shared_ptr<RunLoop>> liveRunLoops();

Clock& Clock::current() {
  Clock* c = gClock.load(std::memory_order_acquire);
  return c ? *c : realClock();
}

double Clock::timeIntervalSinceReferenceDate() {
  return wallTime() - kReferenceDateOffset;
}

void Clock::install(std::shared_ptr<Clock> clock) {
  std::lock_guard lock(gClockMutex);
  // The previous clock stays alive for the process: another thread may still hold a reference.
  static Immortal<std::vector<std::shared_ptr<Clock>>> retired;
  if (gClockHolder) retired->push_back(gClockHolder);
  gClockHolder = std::move(clock);
  gClock.store(gClockHolder.get(), std::memory_order_release);
}

void Clock::useRealClock() {
  install(nullptr);
}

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

void ManualClock::moveTo(MonoTime when) {
  std::lock_guard lock(mutex_);
  MonoTime now(std::chrono::hours(1) + elapsed_);
  if (when > now) elapsed_ += when - now;
}

void ManualClock::advance(Duration d) {
  const MonoTime target = monotonicNow() + d;
  RunLoop::AdvanceScope advancing;
  for (;;) {
    // The earliest due timer among the loops a step can run: the caller's own, and every loop
    // that is being run (see RunLoop.h). The others fire theirs first thing on their next pass.
    auto loops = liveRunLoops();
    std::optional<MonoTime> next;
    for (auto& loop : loops) {
      auto f = loop->stepFireDate();
      if (!f) continue;
      if (loop->isCurrent() || loop->isSteppable()) {
        if (!next || *f < *next) next = f;
      } else if (*f <= target) {
        loop->oweDueTimers();
      }
    }
    if (!next || *next > target) break;
    moveTo(*next);
    // A loop that still has the same timer due after its turn, without having fired anything or
    // left the step, would come back at once: the advance ends its stepping there instead.
    bool stuck = false;
    for (auto& loop : loops) {
      auto f = loop->stepFireDate();
      if (!f || *f > monotonicNow()) continue;  // none due (or another advancing thread fired it)
      bool steppable = loop->isCurrent() || loop->isSteppable();
      auto fired = loop->fireDueTimersOnOwner();
      if (!steppable || !fired || *fired > 0) continue;
      auto after = loop->stepFireDate();
      if (after && *after == *f) stuck = true;
    }
    if (stuck) break;
  }
  moveTo(target);
}

ManualClockScope::ManualClockScope(double wallStart) : clock_(std::make_shared<ManualClock>(wallStart)) {
  Clock::install(clock_);
}

ManualClockScope::~ManualClockScope() {
  Clock::useRealClock();
}

}  // namespace platform
