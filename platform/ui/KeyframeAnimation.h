#pragma once
// An animation of one property through several values (or, for a point property, along a path).
// The values and the path are kept as given, so a test can read where the animation goes.

#include <optional>
#include <vector>

#include "platform/graphics/Path.h"
#include "platform/ui/Animation.h"

namespace platform {

class KeyframeAnimation : public Animation {
 public:
  enum class CalculationMode { Linear, Discrete, Paced };

  static std::shared_ptr<KeyframeAnimation> animationWithKeyPath(std::string keyPath);

  const std::vector<AnimationValue>& values() const { return values_; }
  void setValues(std::vector<AnimationValue> values) { values_ = std::move(values); }
  // Fractions (0 to 1) of the duration at which each value is reached; empty: evenly spaced.
  const std::vector<double>& keyTimes() const { return keyTimes_; }
  void setKeyTimes(std::vector<double> times) { keyTimes_ = std::move(times); }
  // A path for a point property; it replaces the values and is followed at an even pace.
  const std::optional<Path>& path() const { return path_; }
  void setPath(std::optional<Path> path) { path_ = std::move(path); }
  CalculationMode calculationMode() const { return mode_; }
  void setCalculationMode(CalculationMode m) { mode_ = m; }

  std::shared_ptr<Animation> copy() const override;
  std::optional<AnimationValue> valueAt(double progress, const AnimationValue& model) const override;

  KeyframeAnimation() = default;
  KeyframeAnimation(const KeyframeAnimation&) = default;

 private:
  std::vector<AnimationValue> values_;
  std::vector<double> keyTimes_;
  std::optional<Path> path_;
  CalculationMode mode_ = CalculationMode::Linear;
};

}  // namespace platform
