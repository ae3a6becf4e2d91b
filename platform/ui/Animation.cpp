/*
 * Implements the timing side of Animation: how long a run lasts with repeats and reversal, and how
 * far along it is at an elapsed time once the chosen easing curve is applied. Each curve is a
 * cubic Bézier solved by bisection. The copy constructor carries settings but not run state, and
 * the destructor stops pending timers.
 */
#include "platform/ui/Animation.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/foundation/Timer.h"

namespace platform {

namespace {

// y of the unit cubic Bézier (0,0) (x1,y1) (x2,y2) (1,1) at the parameter whose x is `x`.
double bezier(double x1, double y1, double x2, double y2, double x) {
  // One coordinate of the curve at parameter t, with its end points fixed at 0 and 1.
  auto at = [](double a, double b, double t) { return 3 * a * t * (1 - t) * (1 - t) + 3 * b * t * t * (1 - t) + t * t * t; };
  double lo = 0, hi = 1, t = x;
  // Bisection on t: each pass halves the interval, so 60 passes go far below double precision; it
  // relies on x rising with t.
  for (int i = 0; i < 60; ++i) {
    t = (lo + hi) / 2;
    if (at(x1, x2, t) < x) lo = t; else hi = t;
  }
  return at(y1, y2, t);
}

double ease(Animation::TimingFunction f, double x) {
  switch (f) {
    case Animation::TimingFunction::Linear: return x;
    case Animation::TimingFunction::EaseIn: return bezier(0.42, 0, 1, 1, x);
    case Animation::TimingFunction::EaseOut: return bezier(0, 0, 0.58, 1, x);
    case Animation::TimingFunction::EaseInEaseOut: return bezier(0.42, 0, 0.58, 1, x);
    case Animation::TimingFunction::Default: return bezier(0.25, 0.1, 0.25, 1, x);
  }
  return x;
}

}  // namespace

// Invalidates any pending start or end timer so neither fires after the animation is gone.
Animation::~Animation() {
  if (startTimer_) startTimer_->invalidate();
  if (endTimer_) endTimer_->invalidate();
}

// Copies settings only: running_, stopped_, start_ and the timers start fresh, so a layer's copy
// begins unstarted.
Animation::Animation(const Animation& other)
    : std::enable_shared_from_this<Animation>(),
      keyPath_(other.keyPath_),
      duration_(other.duration_),
      beginTime_(other.beginTime_),
      repeatCount_(other.repeatCount_),
      autoreverses_(other.autoreverses_),
      removedOnCompletion_(other.removedOnCompletion_),
      fillMode_(other.fillMode_),
      timing_(other.timing_),
      delegate_(other.delegate_),
      allowsUserInteraction_(other.allowsUserInteraction_),
      stopHandler_(other.stopHandler_) {}

double Animation::currentMediaTime() { return toSeconds(Clock::now().time_since_epoch()); }

double Animation::activeDuration() const {
  if (std::isinf(repeatCount_)) return std::numeric_limits<double>::infinity();
  // Counts of 1 or less play once. Example: duration 0 (so 0.25 s), autoreverses and repeatCount 3
  // give 0.25 * 2 * 3 = 1.5 s.
  double passes = repeatCount_ > 1 ? repeatCount_ : 1;
  return effectiveDuration() * (autoreverses_ ? 2 : 1) * passes;
}

double Animation::progressAt(double elapsed) const {
  double d = effectiveDuration();
  if (elapsed <= 0) return ease(timing_, 0);
  double total = activeDuration();
  // Past the end the progress holds at the end of the last pass.
  if (elapsed >= total) elapsed = total;
  double cycle = autoreverses_ ? 2 * d : d;
  double within = std::fmod(elapsed, cycle);
  // Example: d = 1, autoreverses, one pass, elapsed 2 gives fmod 0; taking a full cycle instead
  // yields x = 0, the reversed end, not the start of a new pass.
  if (elapsed >= total && within == 0) within = cycle;  // the very end of the last pass
  // The second half of a reversing cycle runs back: d = 1 and within 1.5 give x = 0.5.
  double x = within <= d ? within / d : 2 - within / d;
  return ease(timing_, std::clamp(x, 0.0, 1.0));
}

}  // namespace platform
