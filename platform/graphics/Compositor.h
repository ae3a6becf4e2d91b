#pragma once
// Per-pixel compositing of premultiplied colours under a blend mode (internal to the drawing
// code). The separable and non-separable modes follow the W3C Compositing and Blending formulas
// with source-over compositing; the Porter-Duff modes their usual definitions.

#include <cstdint>

#include "platform/graphics/BlendMode.h"

namespace platform {

// Components in 0..1, colour premultiplied by alpha.
struct PremultipliedColor {
  float r = 0, g = 0, b = 0, a = 0;
};

class Compositor {
 public:
  static PremultipliedColor blend(BlendMode mode, const PremultipliedColor& src, const PremultipliedColor& dst);

  static PremultipliedColor load(const uint8_t* p) {
    constexpr float k = 1.0f / 255.0f;
    return {p[0] * k, p[1] * k, p[2] * k, p[3] * k};
  }
  // Rounds to bytes and keeps every colour component within alpha.
  static void store(uint8_t* p, const PremultipliedColor& c);
};

}  // namespace platform
