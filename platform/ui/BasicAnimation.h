#pragma once
// An animation of one property from a value to a value (either may be left out: the property's
// model value stands in).

#include <optional>

#include "platform/ui/Animation.h"

namespace platform {

class BasicAnimation : public Animation {
 public:
  static std::shared_ptr<BasicAnimation> animationWithKeyPath(std::string keyPath);

  const std::optional<AnimationValue>& fromValue() const { return from_; }
  void setFromValue(std::optional<AnimationValue> v) { from_ = std::move(v); }
  const std::optional<AnimationValue>& toValue() const { return to_; }
  void setToValue(std::optional<AnimationValue> v) { to_ = std::move(v); }

  std::shared_ptr<Animation> copy() const override;
  std::optional<AnimationValue> valueAt(double progress, const AnimationValue& model) const override;

  BasicAnimation() = default;
  BasicAnimation(const BasicAnimation&) = default;

 private:
  std::optional<AnimationValue> from_;
  std::optional<AnimationValue> to_;
};

}  // namespace platform
