/*
 * Tracks a drag as the centroid of the tracked touches. touchesBegan anchors start_, touchesMoved
 * updates last_, velocity_ and the state, and touchesEnded either re-anchors for the fingers that
 * stay or finishes the gesture. The translation is the current centroid (or last_ once no touches
 * are tracked) minus start_, so when the set of fingers changes, start_ is shifted by the
 * centroid's jump to keep the translation from jumping. Views read the translation and velocity
 * through scaleToView.
 */
#include "platform/ui/PanGestureRecognizer.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/View.h"

namespace platform {

// Converts both the origin and the delta as screen points and subtracts them, so any offset
// between screen and view cancels and only the view's scaling of the delta remains.
Point PanGestureRecognizer::scaleToView(Point delta, const View* view) const {
  if (!view) return delta;
  Point a = Touch::screenPointInView({0, 0}, view);
  Point b = Touch::screenPointInView(delta, view);
  return {b.x - a.x, b.y - a.y};
}

Point PanGestureRecognizer::translationInView(const View* view) const {
  // With no fingers tracked (after they lift), the last recorded centroid stands in for the
  // current one.
  Point p = trackedTouches().empty() ? last_ : current();
  return scaleToView({p.x - start_.x, p.y - start_.y}, view);
}

void PanGestureRecognizer::setTranslation(Point translation, const View* view) {
  Point p = trackedTouches().empty() ? last_ : current();
  // The inverse of scaleToView for the view's scale.
  Point unit = scaleToView({1, 1}, view);
  double sx = unit.x != 0 ? 1 / unit.x : 1, sy = unit.y != 0 ? 1 / unit.y : 1;
  // start_ is placed that far behind the current point, so translationInView then returns the
  // requested value; e.g. a translation of (20, 0) with unit (2, 2) moves start_ 10 screen points
  // behind.
  start_ = {p.x - translation.x * sx, p.y - translation.y * sy};
}

Point PanGestureRecognizer::velocityInView(const View* view) const {
  // If more than 0.05 seconds have passed since the last move, the fingers count as resting.
  if (now() - lastTime_ > 0.05) return {0, 0};
  return scaleToView(velocity_, view);
}

void PanGestureRecognizer::touchesBegan(const TouchSet& touches, Event* event) {
  (void)touches;
  (void)event;
  if (!started_) {
    started_ = true;
    start_ = current();
  } else {
    // A finger more: keep the translation continuous.
    Point t{last_.x - start_.x, last_.y - start_.y};
    Point c = current();
    start_ = {c.x - t.x, c.y - t.y};
  }
  last_ = current();
  lastTime_ = now();
  // Too many fingers fail only a pan that has not begun; a running pan carries on.
  if (numberOfTouches() > maxTouches_ && state() == State::Possible) setState(State::Failed);
}

void PanGestureRecognizer::touchesMoved(const TouchSet& touches, Event* event) {
  (void)touches;
  (void)event;
  Point c = current();
  double t = now();
  double dt = t - lastTime_;
  // The centroid's displacement is divided by the time since the last sample; a zero interval
  // gives zero velocity.
  velocity_ = dt > 0 ? Point{(c.x - last_.x) / dt, (c.y - last_.y) / dt} : Point{0, 0};
  last_ = c;
  lastTime_ = t;
  if (state() == State::Possible) {
    // The pan stays Possible until there are enough fingers and the centroid is at least
    // kHysteresis points from start_.
    if (numberOfTouches() < minTouches_) return;
    if (std::hypot(c.x - start_.x, c.y - start_.y) >= kHysteresis) setState(State::Began);
  } else if (state() == State::Began || state() == State::Changed) {
    setState(State::Changed);
  }
}

void PanGestureRecognizer::touchesEnded(const TouchSet& touches, Event* event) {
  (void)event;
  // All fingers are up when the tracked count is no larger than the count ending now; e.g. 2
  // tracked with 1 ending leaves one finger down.
  bool allUp = static_cast<size_t>(numberOfTouches()) <= touches.size();
  if (!allUp) {
    // The remaining fingers carry on from where they are.
    Point t{last_.x - start_.x, last_.y - start_.y};
    // The centroid of the touches that are not ending becomes the new reference point.
    TouchSet rest;
    for (auto& tr : trackedTouches()) {
      if (std::find(touches.begin(), touches.end(), tr) == touches.end()) rest.push_back(tr);
    }
    Point c = centroid(rest);
    start_ = {c.x - t.x, c.y - t.y};
    last_ = c;
    return;
  }
  if (state() == State::Began || state() == State::Changed) {
    setState(State::Ended);
  } else if (state() == State::Possible) {
    // Lifting every finger before the hysteresis was crossed fails the gesture.
    setState(State::Failed);
  }
}

void PanGestureRecognizer::reset() {
  GestureRecognizer::reset();
  // Clearing started_ makes the next first finger re-anchor start_; touchesBegan overwrites last_
  // and lastTime_ in any case.
  started_ = false;
  velocity_ = {};
}

}  // namespace platform
