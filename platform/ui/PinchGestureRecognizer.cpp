/*
 * Measures the screen distance between the first two tracked touches. touchesBegan records it as
 * startDistance_ once two fingers are down, touchesMoved turns the ratio into scale_ and velocity_
 * and drives the state, and reset clears the measure so the next pinch starts at scale 1.
 */
#include "platform/ui/PinchGestureRecognizer.h"

#include <cmath>

namespace platform {

double PinchGestureRecognizer::distance() const {
  auto& t = trackedTouches();
  // Fewer than two fingers give 0, which callers treat as no measure.
  if (t.size() < 2) return 0;
  Point a = t[0]->screenLocation(), b = t[1]->screenLocation();
  return std::hypot(a.x - b.x, a.y - b.y);
}

void PinchGestureRecognizer::setScale(double scale) {
  scale_ = scale;
  double d = distance();
  // The current distance is mapped to the given scale; e.g. fingers 200 points apart set to scale
  // 2 make startDistance_ 100. A zero distance or a non-positive scale leaves the base unchanged.
  if (d > 0 && scale > 0) startDistance_ = d / scale;
}

void PinchGestureRecognizer::touchesBegan(const TouchSet& touches, Event* event) {
  (void)touches;
  (void)event;
  // A zero startDistance_ marks the base as unset, so only the first two-finger moment sets it.
  if (numberOfTouches() >= 2 && startDistance_ == 0) {
    startDistance_ = distance();
    lastTime_ = now();
  }
  // A third finger fails a pinch that has not yet begun.
  if (numberOfTouches() > 2 && state() == State::Possible) setState(State::Failed);
}

void PinchGestureRecognizer::touchesMoved(const TouchSet& touches, Event* event) {
  (void)touches;
  (void)event;
  if (numberOfTouches() < 2 || startDistance_ <= 0) return;
  double s = distance() / startDistance_;
  double t = now();
  // The change in scale is divided by the time since the last sample; zero if no time has passed.
  velocity_ = t > lastTime_ ? (s - scale_) / (t - lastTime_) : 0;
  lastTime_ = t;
  scale_ = s;
  if (state() == State::Possible) {
    // The pinch begins once the distance has grown or shrunk by at least 4 points.
    if (std::fabs(distance() - startDistance_) >= 4) setState(State::Began);
  } else if (state() == State::Began || state() == State::Changed) {
    setState(State::Changed);
  }
}

void PinchGestureRecognizer::touchesEnded(const TouchSet& touches, Event* event) {
  (void)touches;
  (void)event;
  if (state() == State::Began || state() == State::Changed) {
    setState(State::Ended);
  } else if (state() == State::Possible && static_cast<size_t>(numberOfTouches()) <= touches.size()) {
    setState(State::Failed);
  }
}

void PinchGestureRecognizer::reset() {
  GestureRecognizer::reset();
  startDistance_ = 0;
  scale_ = 1;
  velocity_ = 0;
}

}  // namespace platform
