#pragma once
// Blend modes of a drawing context, with the phone's numbering (a script may name a mode by number).

#include <cstdint>
#include <optional>
#include <string_view>

namespace platform {

enum class BlendMode : int32_t {
  Normal = 0,
  Multiply = 1,
  Screen = 2,
  Overlay = 3,
  Darken = 4,
  Lighten = 5,
  ColorDodge = 6,
  ColorBurn = 7,
  SoftLight = 8,
  HardLight = 9,
  Difference = 10,
  Exclusion = 11,
  Hue = 12,
  Saturation = 13,
  Color = 14,
  Luminosity = 15,
  // Porter-Duff modes.
  Clear = 16,
  Copy = 17,
  SourceIn = 18,
  SourceOut = 19,
  SourceAtop = 20,
  DestinationOver = 21,
  DestinationIn = 22,
  DestinationOut = 23,
  DestinationAtop = 24,
  XOR = 25,
  PlusDarker = 26,
  PlusLighter = 27,
};

// The mode with the given number; absent outside 0..27.
inline std::optional<BlendMode> blendModeFromValue(int32_t value) {
  if (value < 0 || value > static_cast<int32_t>(BlendMode::PlusLighter)) return std::nullopt;
  return static_cast<BlendMode>(value);
}

}  // namespace platform
