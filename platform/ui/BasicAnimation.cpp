/*
 * Creates, copies and samples a BasicAnimation.
 */
#include "platform/ui/BasicAnimation.h"

namespace platform {

std::shared_ptr<BasicAnimation> BasicAnimation::animationWithKeyPath(std::string keyPath) {
  auto a = std::make_shared<BasicAnimation>();
  a->setKeyPath(std::move(keyPath));
  return a;
}

std::shared_ptr<Animation> BasicAnimation::copy() const { return std::make_shared<BasicAnimation>(*this); }

std::optional<AnimationValue> BasicAnimation::valueAt(double progress, const AnimationValue& model) const {
  // An unset end takes the model value, so with only toValue set the animation runs from the
  // current model value to it.
  const AnimationValue& from = from_ ? *from_ : model;
  const AnimationValue& to = to_ ? *to_ : model;
  return interpolateAnimationValue(from, to, progress);
}

}  // namespace platform
