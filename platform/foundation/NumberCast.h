#pragma once
// A floating-point number turned into an integer type without leaving its range: a cast of a double
// past the range of its integer type is undefined behaviour, and such doubles come from outside
// (replies, files) and from clocks that moved far. NaN becomes 0; anything beyond an end becomes that end.

#include <cmath>
#include <limits>
#include <type_traits>

namespace platform {

template <class Int>
constexpr Int saturatingCast(double value) {
  static_assert(std::is_integral_v<Int>, "saturatingCast turns a double into an integer type");
  if (std::isnan(value)) return 0;
  // The ends as doubles: the upper one rounds up to a power of two, so "at least" it is past the range.
  constexpr double low = static_cast<double>(std::numeric_limits<Int>::min());
  constexpr double high = static_cast<double>(std::numeric_limits<Int>::max());
  if (value <= low) return std::numeric_limits<Int>::min();
  if (value >= high) return std::numeric_limits<Int>::max();
  return static_cast<Int>(value);
}

}  // namespace platform
