#pragma once
// platform::Clock: the one source of time. Real by default; tests install a ManualClock and
// advance it, which fires due run-loop timers in order without real waiting.

#include <chrono>
#include <memory>
#include <mutex>

namespace platform {

using Duration = std::chrono::nanoseconds;
using MonoTime = std::chrono::time_point<std::chrono::steady_clock, Duration>;

inline constexpr Duration seconds(double s) {
  return std::chrono::duration_cast<Duration>(std::chrono::duration<double>(s));
}
inline constexpr double toSeconds(Duration d) {
  return std::chrono::duration<double>(d).count();
}

class Clock {
 public:
  virtual ~Clock() = default;
  // Monotonic time, for time-outs and timers.
  virtual MonoTime monotonicNow() const = 0;
  // Wall time in seconds since 1970-01-01 UTC.
  virtual double wallNow() const = 0;
  virtual bool isManual() const { return false; }

  // The installed clock (the real one unless a test installed another).
  static Clock& current();
  static MonoTime now() { return current().monotonicNow(); }
  static double wallTime() { return current().wallNow(); }
  static double timeIntervalSince1970() { return wallTime(); }
  // Seconds since the phone's reference date 2001-01-01 UTC.
  static double timeIntervalSinceReferenceDate();

  static void install(std::shared_ptr<Clock> clock);
  static void useRealClock();
};

class RealClock : public Clock {
 public:
  MonoTime monotonicNow() const override;
  double wallNow() const override;
};

// A clock that moves only when told to. advance() steps through every run-loop timer that falls
// due on the way, in fire-date order, firing each on its own loop before moving on: inline on the
// caller's loop, and on another thread's loop by that thread, waited for while the loop is being
// run (RunLoop.h says when that is). Loops that are not being run fire their due timers first
// thing on their next pass. Several threads may advance at once; the clock only moves forward.
class ManualClock : public Clock {
 public:
  // Starts at the given wall time (default 2026-01-01 00:00:00 UTC).
  explicit ManualClock(double wallStart = 1767225600.0);

  MonoTime monotonicNow() const override;
  double wallNow() const override;
  bool isManual() const override { return true; }

  void advance(Duration d);
  void advanceSeconds(double s) { advance(seconds(s)); }
  // Moves the wall time only (a changed system time); monotonic time stays.
  void setWallTime(double secondsSince1970);

 private:
  void moveTo(MonoTime when);
  mutable std::mutex mutex_;
  Duration elapsed_{0};
  double wallStart_;
  Duration wallOffset_{0};
};

// Installs a fresh ManualClock for the lifetime of the guard.
class ManualClockScope {
 public:
  explicit ManualClockScope(double wallStart = 1767225600.0);
  ~ManualClockScope();
  ManualClock& clock() { return *clock_; }
  ManualClock* operator->() { return clock_.get(); }

 private:
  std::shared_ptr<ManualClock> clock_;
};

}  // namespace platform
