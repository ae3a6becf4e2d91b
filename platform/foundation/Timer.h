#pragma once
// platform::Timer: one-shot or repeating timer on a run loop, with a fire date that can move.
// A repeating timer keeps its schedule (fire date plus whole intervals). When it fires late (a
// busy loop, a loop that was not run meanwhile), it fires once for all the ticks it missed and
// goes on at the next tick after now: missed ticks are dropped, not made up in a burst. A manual
// clock's advance() fires each tick at its own time on a loop that is being run, so there no tick
// is late.

#include <functional>
#include <memory>
#include <mutex>

#include "platform/foundation/Clock.h"

namespace platform {

class RunLoop;

class Timer : public std::enable_shared_from_this<Timer> {
 public:
  using Callback = std::function<void()>;

  // A timer scheduled on the given loop (the calling thread's loop by default).
  static std::shared_ptr<Timer> scheduled(Duration interval, bool repeats, Callback callback,
                                          std::shared_ptr<RunLoop> loop = nullptr);
  static std::shared_ptr<Timer> scheduledSeconds(double interval, bool repeats, Callback callback,
                                                 std::shared_ptr<RunLoop> loop = nullptr) {
    return scheduled(seconds(interval), repeats, std::move(callback), std::move(loop));
  }
  // A timer not yet scheduled; schedule() adds it to a loop.
  static std::shared_ptr<Timer> create(Duration interval, bool repeats, Callback callback);
  void schedule(std::shared_ptr<RunLoop> loop = nullptr);

  // Stops the timer for good; safe from any thread and from inside its own callback.
  void invalidate();
  bool isValid() const;
  // Fires now: runs the callback; a one-shot timer is then invalidated.
  void fire();

  MonoTime fireDate() const;
  // Moves the next firing (later or earlier).
  void setFireDate(MonoTime when);
  Duration interval() const { return interval_; }
  bool repeats() const { return repeats_; }

  // Called by the loop when the timer is due.
  void fireFromLoop();

  Timer(Duration interval, bool repeats, Callback callback);

 private:
  friend class RunLoop;
  mutable std::mutex mutex_;
  Duration interval_;
  bool repeats_;
  Callback callback_;
  bool valid_ = true;
  MonoTime fireDate_{};
  std::weak_ptr<RunLoop> loop_;
};

}  // namespace platform
