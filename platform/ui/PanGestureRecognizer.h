#pragma once
// Recognizes a drag: it begins once the fingers have moved 10 points, changes with every move
// and ends when they lift. The translation counts from where the fingers went down.

#include <cstdint>

#include "platform/ui/GestureRecognizer.h"

namespace platform {

class PanGestureRecognizer : public GestureRecognizer {
 public:
  static constexpr double kHysteresis = 10;

  int64_t minimumNumberOfTouches() const { return minTouches_; }
  void setMinimumNumberOfTouches(int64_t n) { minTouches_ = n < 1 ? 1 : n; }
  int64_t maximumNumberOfTouches() const { return maxTouches_; }
  void setMaximumNumberOfTouches(int64_t n) { maxTouches_ = n; }

  // The movement since the start, in the view's coordinate scale (null: window points).
  Point translationInView(const View* view) const;
  void setTranslation(Point translation, const View* view);
  // Points per second at the last move (0 once the fingers have rested 0.05 seconds).
  Point velocityInView(const View* view) const;

  void touchesBegan(const TouchSet& touches, Event* event) override;
  void touchesMoved(const TouchSet& touches, Event* event) override;
  void touchesEnded(const TouchSet& touches, Event* event) override;
  void reset() override;

 private:
  Point current() const { return centroid(trackedTouches()); }
  Point scaleToView(Point delta, const View* view) const;

  int64_t minTouches_ = 1;
  int64_t maxTouches_ = INT32_MAX;
  Point start_;
  Point last_;
  double lastTime_ = 0;
  Point velocity_;
  bool started_ = false;
};

}  // namespace platform
