#pragma once
// A value of an animatable property (opacity, position, bounds, transform, colour, a scroll view's
// insets...) and the
// in-between values an animation shows.

#include <variant>

#include "platform/graphics/Color.h"
#include "platform/graphics/Geometry.h"

namespace platform {

using AnimationValue = std::variant<double, Point, Size, Rect, AffineTransform, Color, EdgeInsets>;

// The value at fraction t (0 gives from, 1 gives to) of the way; values of different kinds jump
// to `to` half way.
AnimationValue interpolateAnimationValue(const AnimationValue& from, const AnimationValue& to, double t);

}  // namespace platform
