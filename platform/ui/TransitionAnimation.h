#pragma once
// A transition of a whole layer (the phone's transition animations): the layer's new state comes
// in by a fade or is pushed in from one side, over the animation's duration. Added to a layer
// (usually under the key "transition"), it runs on the platform clock like any animation: its
// delegate, stop handler and an open transaction's completion hear when it ends. It changes no
// property; the renderer draws the layer's new state.

#include <memory>
#include <optional>
#include <string>

#include "platform/ui/Animation.h"

namespace platform {

class TransitionAnimation : public Animation {
 public:
  // Types and subtypes by the phone's names.
  static constexpr const char* kTypeFade = "fade";
  static constexpr const char* kTypePush = "push";
  static constexpr const char* kTypeMoveIn = "moveIn";
  static constexpr const char* kTypeReveal = "reveal";
  static constexpr const char* kSubtypeFromRight = "fromRight";
  static constexpr const char* kSubtypeFromLeft = "fromLeft";
  static constexpr const char* kSubtypeFromTop = "fromTop";
  static constexpr const char* kSubtypeFromBottom = "fromBottom";

  static std::shared_ptr<TransitionAnimation> animation();

  // "fade" unless set.
  const std::string& type() const { return type_; }
  void setType(std::string type) { type_ = std::move(type); }
  // The side a push, move-in or reveal comes from (empty: from the left, as the phone does).
  const std::string& subtype() const { return subtype_; }
  void setSubtype(std::string subtype) { subtype_ = std::move(subtype); }

  std::shared_ptr<Animation> copy() const override;
  // A transition animates no property.
  std::optional<AnimationValue> valueAt(double progress, const AnimationValue& model) const override;

  TransitionAnimation() = default;
  TransitionAnimation(const TransitionAnimation&) = default;

 private:
  std::string type_ = kTypeFade;
  std::string subtype_;
};

}  // namespace platform
