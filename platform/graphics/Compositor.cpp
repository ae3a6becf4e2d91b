/*
 * Blends one premultiplied source pixel onto a destination pixel and packs the result into bytes.
 * blend() handles the Porter-Duff modes and the two plus modes directly on premultiplied values.
 * For the other modes it divides out alpha and computes the blend result, either per channel
 * through separable() or for the whole colour through nonSeparable(). nonSeparable() relies on the
 * luminosity and saturation helpers that rework an RGB triple. blend() then mixes that result back
 * with source-over weights, and store() turns the pixel into four bytes.
 */
#include "platform/graphics/Compositor.h"

#include <algorithm>
#include <cmath>

namespace platform {

namespace {

struct Rgb {
  float r, g, b;
};

float multiply(float cb, float cs) {
  return cb * cs;
}
float screen(float cb, float cs) {
  return cb + cs - cb * cs;
}
float hardLight(float cb, float cs) {
  // Multiply for a dark source and screen for a light one, each on the doubled source: cb 0.4 and
  // cs 0.75 give screen(0.4, 0.5) = 0.7.
  return cs <= 0.5f ? multiply(cb, 2 * cs) : screen(cb, 2 * cs - 1);
}
// Black stays black and a full source saturates; cb 0.3 and cs 0.5 give 0.3 / 0.5 = 0.6.
float colorDodge(float cb, float cs) {
  if (cb <= 0) return 0;
  if (cs >= 1) return 1;
  return std::min(1.0f, cb / (1 - cs));
}
float colorBurn(float cb, float cs) {
  if (cb >= 1) return 1;
  if (cs <= 0) return 0;
  return 1 - std::min(1.0f, (1 - cb) / cs);
}
float softLight(float cb, float cs) {
  if (cs <= 0.5f) return cb - (1 - 2 * cs) * cb * (1 - cb);
  // Backdrops up to 0.25 use a cubic instead of the square root.
  float d = cb <= 0.25f ? ((16 * cb - 12) * cb + 4) * cb : std::sqrt(cb);
  return cb + (2 * cs - 1) * (d - cb);
}

float separable(BlendMode mode, float cb, float cs) {
  switch (mode) {
    case BlendMode::Multiply:
      return multiply(cb, cs);
    case BlendMode::Screen:
      return screen(cb, cs);
    case BlendMode::Overlay:
      // Overlay is hard light with backdrop and source swapped.
      return hardLight(cs, cb);
    case BlendMode::Darken:
      return std::min(cb, cs);
    case BlendMode::Lighten:
      return std::max(cb, cs);
    case BlendMode::ColorDodge:
      return colorDodge(cb, cs);
    case BlendMode::ColorBurn:
      return colorBurn(cb, cs);
    case BlendMode::SoftLight:
      return softLight(cb, cs);
    case BlendMode::HardLight:
      return hardLight(cb, cs);
    case BlendMode::Difference:
      return std::fabs(cb - cs);
    case BlendMode::Exclusion:
      return cb + cs - 2 * cb * cs;
    // Normal, and the modes blend handles before calling here, keep the source channel.
    default:
      return cs;
  }
}

// The weights sum to 1, so a grey with every channel at v has luminosity v.
float lum(Rgb c) {
  return 0.3f * c.r + 0.59f * c.g + 0.11f * c.b;
}

// Pulls out-of-range channels toward the luminosity l, scaling so the lowest reaches 0 or the
// highest reaches 1 while l is kept. The l - n and x - l tests keep the divisions away from zero.
Rgb clipColor(Rgb c) {
  float l = lum(c);
  float n = std::min({c.r, c.g, c.b}), x = std::max({c.r, c.g, c.b});
  if (n < 0 && l - n > 0) {
    c = {l + (c.r - l) * l / (l - n), l + (c.g - l) * l / (l - n), l + (c.b - l) * l / (l - n)};
  }
  if (x > 1 && x - l > 0) {
    c = {l + (c.r - l) * (1 - l) / (x - l), l + (c.g - l) * (1 - l) / (x - l), l + (c.b - l) * (1 - l) / (x - l)};
  }
  return c;
}

Rgb setLum(Rgb c, float l) {
  float d = l - lum(c);
  return clipColor({c.r + d, c.g + d, c.b + d});
}

float sat(Rgb c) {
  return std::max({c.r, c.g, c.b}) - std::min({c.r, c.g, c.b});
}

Rgb setSat(Rgb c, float s) {
  float* v[3] = {&c.r, &c.g, &c.b};
  // Sorts pointers rather than values, so writes through mn, mid and mx land in the right
  // channels: (0.2, 0.8, 0.5) with s 0.3 becomes (0, 0.3, 0.15).
  std::sort(v, v + 3, [](const float* a, const float* b) { return *a < *b; });
  float& mn = *v[0];
  float& mid = *v[1];
  float& mx = *v[2];
  if (mx > mn) {
    mid = (mid - mn) * s / (mx - mn);
    mx = s;
  } else {
    // Three equal channels have no hue, so the result is black before setLum.
    mid = mx = 0;
  }
  mn = 0;
  return c;
}

Rgb nonSeparable(BlendMode mode, Rgb cb, Rgb cs) {
  switch (mode) {
    case BlendMode::Hue:
      return setLum(setSat(cs, sat(cb)), lum(cb));
    case BlendMode::Saturation:
      return setLum(setSat(cb, sat(cs)), lum(cb));
    case BlendMode::Color:
      return setLum(cs, lum(cb));
    // Only Luminosity reaches here, since blend sends only the four non-separable modes to this
    // function.
    default:  // Luminosity
      return setLum(cb, lum(cs));
  }
}

PremultipliedColor scaled(const PremultipliedColor& c, float k) {
  return {c.r * k, c.g * k, c.b * k, c.a * k};
}
PremultipliedColor sum(const PremultipliedColor& x, const PremultipliedColor& y) {
  return {x.r + y.r, x.g + y.g, x.b + y.b, x.a + y.a};
}

}  // namespace

PremultipliedColor Compositor::blend(BlendMode mode, const PremultipliedColor& s, const PremultipliedColor& d) {
  const float as = s.a, ab = d.a;
  switch (mode) {
    case BlendMode::Normal:
      // Source over: s (0.5, 0, 0, 0.5) on an opaque d (0, 0, 1, 1) gives (0.5, 0, 0.5, 1).
      return sum(s, scaled(d, 1 - as));
    case BlendMode::Clear:
      return {};
    case BlendMode::Copy:
      return s;
    case BlendMode::SourceIn:
      return scaled(s, ab);
    case BlendMode::SourceOut:
      return scaled(s, 1 - ab);
    case BlendMode::SourceAtop:
      return sum(scaled(s, ab), scaled(d, 1 - as));
    case BlendMode::DestinationOver:
      return sum(d, scaled(s, 1 - ab));
    case BlendMode::DestinationIn:
      return scaled(d, as);
    case BlendMode::DestinationOut:
      return scaled(d, 1 - as);
    case BlendMode::DestinationAtop:
      return sum(scaled(d, as), scaled(s, 1 - ab));
    case BlendMode::XOR:
      return sum(scaled(s, 1 - ab), scaled(d, 1 - as));
    case BlendMode::PlusLighter:
      return {std::min(1.0f, s.r + d.r), std::min(1.0f, s.g + d.g), std::min(1.0f, s.b + d.b),
              std::min(1.0f, s.a + d.a)};
    case BlendMode::PlusDarker: {
      // 1 - ((1 - D) + (1 - S)) on colours scaled by the resulting coverage.
      float ao = std::min(1.0f, as + ab);
      // Per channel, the coverage minus both colours' missing coverage, floored at 0.
      auto ch = [&](float cs, float cb) { return std::max(0.0f, ao - ((as - cs) + (ab - cb))); };
      return {ch(s.r, d.r), ch(s.g, d.g), ch(s.b, d.b), ao};
    }
    default:
      break;
  }
  // Blend modes proper: co = cs (1 - ab) + cb (1 - as) + as ab B(Cb, Cs), ao = as + ab (1 - as).
  const float ao = as + ab - as * ab;
  // A fully transparent source leaves the destination unchanged, and the divisions below need as >
  // 0.
  if (as <= 0) return d;
  Rgb cs{s.r / as, s.g / as, s.b / as};
  // A transparent backdrop has no colour; k below is then 0, so the blend result drops out.
  Rgb cb = ab > 0 ? Rgb{d.r / ab, d.g / ab, d.b / ab} : Rgb{0, 0, 0};
  Rgb b;
  if (mode == BlendMode::Hue || mode == BlendMode::Saturation || mode == BlendMode::Color ||
      mode == BlendMode::Luminosity) {
    b = nonSeparable(mode, cb, cs);
  } else {
    b = {separable(mode, cb.r, cs.r), separable(mode, cb.g, cs.g), separable(mode, cb.b, cs.b)};
  }
  // Multiply of s (0.25, 0.25, 0.25, 0.5) on opaque grey d (0.5, 0.5, 0.5, 1) gives B 0.25 and k
  // 0.5. Each channel is then 0 + 0.25 + 0.125 = 0.375, and ao is 1.
  float k = as * ab;
  return {s.r * (1 - ab) + d.r * (1 - as) + k * b.r, s.g * (1 - ab) + d.g * (1 - as) + k * b.g,
          s.b * (1 - ab) + d.b * (1 - as) + k * b.b, ao};
}

void Compositor::store(uint8_t* p, const PremultipliedColor& c) {
  // Clamps to 0..1, scales to 255 and rounds half up: 0.5 becomes 128.
  auto byte = [](float v) { return static_cast<int>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
  int a = byte(c.a);
  // Capping each colour at alpha keeps the bytes premultiplied: r 0.6 with a 0.5 stores 128, not
  // 153.
  p[0] = static_cast<uint8_t>(std::min(byte(c.r), a));
  p[1] = static_cast<uint8_t>(std::min(byte(c.g), a));
  p[2] = static_cast<uint8_t>(std::min(byte(c.b), a));
  p[3] = static_cast<uint8_t>(a);
}

}  // namespace platform
