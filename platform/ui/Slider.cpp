/*
 * Stores a value clamped into [minimum, maximum] and maps both ways between values and the thumb's
 * x position along the bounds less one thumb width. While tracking, the value follows the finger.
 * A continuous slider sends ValueChanged on each change, and any other slider sends it once at the
 * end if the value moved.
 */
#include "platform/ui/Slider.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

namespace platform {

Slider::Slider() : Slider(Rect()) {}
Slider::Slider(const Rect& frame) : Control(frame) {}

void Slider::setValue(double value, bool animated) {
  (void)animated;
  // The upper limit max(minimum_, maximum_) keeps std::clamp's lower bound no greater than its
  // upper bound.
  value_ = std::clamp(value, minimum_, std::max(minimum_, maximum_));
  setNeedsDisplay();
}

// Raising the minimum above the maximum drags the maximum along, and the value is clamped again
// into the new range.
void Slider::setMinimumValue(double v) {
  minimum_ = v;
  if (maximum_ < minimum_) maximum_ = minimum_;
  setValue(value_);
}

void Slider::setMaximumValue(double v) {
  maximum_ = v;
  if (minimum_ > maximum_) minimum_ = maximum_;
  setValue(value_);
}

// For example, with bounds 223 wide the usable track is 200. Value 0.5 in [0, 1] then puts the
// centre at 11.5 + 0.5 × 200 = 111.5. An empty range pins the thumb to the left end.
Point Slider::thumbCenterForValue(double value) const {
  Rect b = bounds();
  double range = maximum_ - minimum_;
  double f = range > 0 ? (std::clamp(value, minimum_, maximum_) - minimum_) / range : 0;
  return {b.minX() + kThumbWidth / 2 + f * std::max(0.0, b.width() - kThumbWidth), b.midY()};
}

double Slider::valueAt(Point p) const {
  Rect b = bounds();
  // The track is at least 1 point, so narrow bounds never divide by zero. This inverts
  // thumbCenterForValue: x 111.5 on a 223-wide slider gives (111.5 − 11.5) / 200 = 0.5.
  double track = std::max(1.0, b.width() - kThumbWidth);
  double f = std::clamp((p.x - b.minX() - kThumbWidth / 2) / track, 0.0, 1.0);
  return minimum_ + f * (maximum_ - minimum_);
}

bool Slider::beginTrackingWithTouch(Touch& touch, Event* event) {
  (void)event;
  changed_ = false;
  // Only the thumb can be taken.
  Point p = touch.locationInView(this);
  Point c = thumbCenterForValue(value_);
  // Accepts a touch whose x lies within one full thumb width of the centre, which is twice the
  // thumb's half-width.
  return std::fabs(p.x - c.x) <= kThumbWidth;
}

bool Slider::continueTrackingWithTouch(Touch& touch, Event* event) {
  (void)event;
  double v = valueAt(touch.locationInView(this));
  if (v != value_) {
    setValue(v);
    changed_ = true;
    if (continuous_) sendActionsForControlEvents(ControlEvents::ValueChanged);
  }
  return true;
}

void Slider::endTrackingWithTouch(Touch* touch, Event* event) {
  (void)touch;
  (void)event;
  // A non-continuous slider reports once, and only when some move changed the value.
  if (!continuous_ && changed_) sendActionsForControlEvents(ControlEvents::ValueChanged);
  changed_ = false;
}

void Slider::appendDescription(std::string& line) const {
  Control::appendDescription(line);
  line += fmt::format(" value={:.6g}", value_);
}

}  // namespace platform
