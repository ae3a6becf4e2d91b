/*
 * Blends two animatable values field by field with the linear mix a + (b - a) * t, applied to
 * every component of points, sizes, rectangles, transforms, insets and colours.
 */
#include "platform/ui/AnimationValue.h"

namespace platform {

namespace {
double mix(double a, double b, double t) { return a + (b - a) * t; }
Point mix(Point a, Point b, double t) { return {mix(a.x, b.x, t), mix(a.y, b.y, t)}; }
Size mix(Size a, Size b, double t) { return {mix(a.width, b.width, t), mix(a.height, b.height, t)}; }
}  // namespace

AnimationValue interpolateAnimationValue(const AnimationValue& from, const AnimationValue& to, double t) {
  // Values of different kinds cannot be blended: below t = 0.5 the start shows, from 0.5 on the
  // end.
  if (from.index() != to.index()) return t < 0.5 ? from : to;
  return std::visit(
      [&](const auto& a) -> AnimationValue {
        using T = std::decay_t<decltype(a)>;
        // Cannot fail, since both values hold the same alternative after the index check above.
        const T& b = std::get<T>(to);
        if constexpr (std::is_same_v<T, double>) {
          // t is not clamped, so 0 to 8 gives 2 at t = 0.25 and 12 at t = 1.5.
          return mix(a, b, t);
        } else if constexpr (std::is_same_v<T, Point>) {
          return mix(a, b, t);
        } else if constexpr (std::is_same_v<T, Size>) {
          return mix(a, b, t);
        } else if constexpr (std::is_same_v<T, Rect>) {
          return Rect(mix(a.origin, b.origin, t), mix(a.size, b.size, t));
        } else if constexpr (std::is_same_v<T, AffineTransform>) {
          return AffineTransform{mix(a.a, b.a, t), mix(a.b, b.b, t), mix(a.c, b.c, t),
                                 mix(a.d, b.d, t), mix(a.tx, b.tx, t), mix(a.ty, b.ty, t)};
        } else if constexpr (std::is_same_v<T, EdgeInsets>) {
          return EdgeInsets{mix(a.top, b.top, t), mix(a.left, b.left, t), mix(a.bottom, b.bottom, t),
                            mix(a.right, b.right, t)};
        } else {
          // Color is the one alternative left once the others are taken.
          return Color{mix(a.red, b.red, t), mix(a.green, b.green, t), mix(a.blue, b.blue, t),
                       mix(a.alpha, b.alpha, t)};
        }
      },
      from);
}

}  // namespace platform
