#include "platform/ui/TransitionAnimation.h"

namespace platform {

// Creates transition animations, copies them with their type and subtype through the copy
// constructor, and reports no value for any property at any progress.
std::shared_ptr<TransitionAnimation> TransitionAnimation::animation() { return std::make_shared<TransitionAnimation>(); }

std::shared_ptr<Animation> TransitionAnimation::copy() const { return std::make_shared<TransitionAnimation>(*this); }

std::optional<AnimationValue> TransitionAnimation::valueAt(double progress, const AnimationValue& model) const {
  (void)progress;
  (void)model;
  // With no value, the layer's model value stays as it is for the whole run.
  return std::nullopt;
}

}  // namespace platform
