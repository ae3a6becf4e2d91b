/*
 * Computes a keyframe animation's value at a progress. A non-empty path wins and is sampled at an
 * even speed along its flattened polyline; otherwise the values are held or interpolated between
 * key times, and the model value is returned when there are none.
 */
#include "platform/ui/KeyframeAnimation.h"

#include <algorithm>
#include <cmath>

namespace platform {

std::shared_ptr<KeyframeAnimation> KeyframeAnimation::animationWithKeyPath(std::string keyPath) {
  auto a = std::make_shared<KeyframeAnimation>();
  a->setKeyPath(std::move(keyPath));
  return a;
}

std::shared_ptr<Animation> KeyframeAnimation::copy() const { return std::make_shared<KeyframeAnimation>(*this); }

std::optional<AnimationValue> KeyframeAnimation::valueAt(double progress, const AnimationValue& model) const {
  // Progress outside 0 to 1 is clamped to the ends.
  double t = std::clamp(progress, 0.0, 1.0);
  if (path_ && !path_->isEmpty()) {
    // Points along the flattened path, taken at an even pace.
    std::vector<Point> points;
    for (auto& line : path_->flatten(0.25)) {
      for (auto& p : line.points) points.push_back(p);
    }
    if (points.empty()) return model;
    double total = 0;
    for (size_t i = 1; i < points.size(); ++i) total += std::hypot(points[i].x - points[i - 1].x, points[i].y - points[i - 1].y);
    double want = total * t;
    for (size_t i = 1; i < points.size(); ++i) {
      double seg = std::hypot(points[i].x - points[i - 1].x, points[i].y - points[i - 1].y);
      // Zero-length segments are skipped. Points (0,0), (3,4), (3,10) total 11; at t 0.5 the
      // target 5.5 passes the first segment of 5, leaving 0.5 of 6, so the result is (3, 4.5).
      if (want <= seg && seg > 0) {
        double f = want / seg;
        return Point{points[i - 1].x + (points[i].x - points[i - 1].x) * f, points[i - 1].y + (points[i].y - points[i - 1].y) * f};
      }
      want -= seg;
    }
    return points.back();
  }
  if (values_.empty()) return model;
  if (values_.size() == 1) return values_.front();
  size_t n = values_.size();
  std::vector<double> times = keyTimes_;
  if (times.size() != n) {
    times.clear();
    // Key times of the wrong count are replaced by even spacing: three values get 0, 0.5, 1.
    for (size_t i = 0; i < n; ++i) times.push_back(static_cast<double>(i) / static_cast<double>(n - 1));
  }
  if (t <= times.front()) return values_.front();
  for (size_t i = 1; i < n; ++i) {
    if (t <= times[i]) {
      // Discrete mode holds the earlier value until the next key time.
      if (mode_ == CalculationMode::Discrete) return values_[i - 1];
      double span = times[i] - times[i - 1];
      // A repeated key time has zero span, so the later value is taken at once.
      double f = span > 0 ? (t - times[i - 1]) / span : 1;
      return interpolateAnimationValue(values_[i - 1], values_[i], f);
    }
  }
  return values_.back();
}

}  // namespace platform
