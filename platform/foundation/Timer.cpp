/*
 * Implements timers fired by a RunLoop. schedule() sets the fire date one interval ahead and hands
 * the timer to the loop, which calls fireFromLoop when it is due. A mutex guards the state, and
 * callbacks and calls into the loop run outside it. The loop is held weakly, so a timer never
 * keeps its loop alive.
 */
#include "platform/foundation/Timer.h"

#include "platform/foundation/RunLoop.h"

namespace platform {

Timer::Timer(Duration interval, bool repeats, Callback callback)
    : interval_(interval < Duration::zero() ? Duration::zero() : interval),
      repeats_(repeats),
      callback_(std::move(callback)) {
  // A repeating timer of no interval would spin; the phone uses a tenth of a millisecond.
  if (repeats_ && interval_ <= Duration::zero()) interval_ = std::chrono::microseconds(100);
}

std::shared_ptr<Timer> Timer::create(Duration interval, bool repeats, Callback callback) {
  return std::make_shared<Timer>(interval, repeats, std::move(callback));
}

std::shared_ptr<Timer> Timer::scheduled(Duration interval, bool repeats, Callback callback,
                                        std::shared_ptr<RunLoop> loop) {
  auto timer = create(interval, repeats, std::move(callback));
  timer->schedule(std::move(loop));
  return timer;
}

void Timer::schedule(std::shared_ptr<RunLoop> loop) {
  // Without a loop, the calling thread's own loop is used.
  if (!loop) loop = RunLoop::current();
  {
    std::lock_guard lock(mutex_);
    // An invalidated timer is never added to a loop.
    if (!valid_) return;
    fireDate_ = Clock::now() + interval_;
    loop_ = loop;
  }
  loop->addTimer(shared_from_this());
}

void Timer::invalidate() {
  std::shared_ptr<RunLoop> loop;
  Callback dropped;
  {
    std::lock_guard lock(mutex_);
    if (!valid_) return;
    valid_ = false;
    loop = loop_.lock();
    // The callback is moved out and destroyed when this function returns, after the lock is
    // released, so destructors of its captures may call into the timer; a callback running at that
    // moment keeps its own copy.
    dropped = std::move(callback_);
  }
  if (loop) loop->removeTimer(this);
}

bool Timer::isValid() const {
  std::lock_guard lock(mutex_);
  return valid_;
}

MonoTime Timer::fireDate() const {
  std::lock_guard lock(mutex_);
  return fireDate_;
}

void Timer::setFireDate(MonoTime when) {
  std::shared_ptr<RunLoop> loop;
  {
    std::lock_guard lock(mutex_);
    if (!valid_) return;
    fireDate_ = when;
    loop = loop_.lock();
  }
  // The loop is told so that it can order the timer by its new date.
  if (loop) loop->rescheduleTimer(shared_from_this());
}

void Timer::fire() {
  Callback cb;
  {
    std::lock_guard lock(mutex_);
    if (!valid_) return;
    // Copied under the lock and run outside it, so the callback may call invalidate or
    // setFireDate; the fire date stays as it was.
    cb = callback_;
  }
  if (cb) cb();
  if (!repeats_) invalidate();
}

void Timer::fireFromLoop() {
  Callback cb;
  std::shared_ptr<RunLoop> loop;
  {
    std::lock_guard lock(mutex_);
    if (!valid_) return;
    cb = callback_;
    if (repeats_) {
      MonoTime now = Clock::now();
      MonoTime next = fireDate_ + interval_;
      // Skips every missed tick. Example: fire date 100 ms, interval 30 ms, now 175 ms: next is
      // 130, which is not after now, so missed = 75 / 30 = 2 and next = 100 + 90 = 190.
      if (next <= now) {
        auto missed = (now - fireDate_) / interval_;
        next = fireDate_ + interval_ * (missed + 1);
      }
      fireDate_ = next;
      loop = loop_.lock();
    } else {
      valid_ = false;
    }
  }
  // Keeps the timer alive through the callback even if the loop drops its own reference.
  auto self = shared_from_this();
  // Re-added before the callback runs, so a setFireDate or invalidate inside it finds the timer
  // already on the loop.
  if (loop) loop->addTimer(self);
  if (cb) cb();
  if (!repeats_) {
    std::lock_guard lock(mutex_);
    // A one-shot timer lets go of its callback, and so of its captures, once the callback has run.
    callback_ = nullptr;
  }
}

}  // namespace platform
