#pragma once
// The arithmetic under the photo filters: the curve tool, the tone table and rectangle fitting.
//
// Pixels are 4 bytes (red, green, blue, alpha; alpha premultiplied), rows packed; every
// per-channel operation leaves alpha alone.

#include <cstddef>
#include <cstdint>

#include "platform/graphics/Geometry.h"

namespace photos {

inline constexpr size_t kCurveLutSize = 256;
// 768 bytes of red, green and blue tables, then 64 luminance blocks of 768 bytes each.
inline constexpr size_t kToneLutSize = 768 + 64 * 768;
static_assert(kToneLutSize == 49920);

// A piecewise-linear table through the n control points x[k] → y[k]. The x values must rise
// strictly (n ≥ 2); otherwise the list is refused with -1 and the table is left alone. Inputs
// below the first point and above the last are extrapolated from the first and last segment;
// every entry is clamped to 0..255. Returns 1 when built.
int buildCurveLut(int n, const uint8_t* x, const uint8_t* y, uint8_t* table);

// Maps byte 0, 1 and 2 of width × height pixels, `step` bytes apart, through the red, green and
// blue curves. Returns -1 and changes nothing when any curve is refused, else 0.
int applyCurvesRGB(uint8_t* pixels, int width, int height, int step, int nR, const uint8_t* xR,
                   const uint8_t* yR, int nG, const uint8_t* xG, const uint8_t* yG, int nB, const uint8_t* xB,
                   const uint8_t* yB);

// The slope of a contrast value (single precision, as the tables use it).
float toneSlope(int contrast);

// The meaningful ranges of the tone values: brightness beyond ±100 changes nothing more, and a
// contrast outside these turns the tone line upright or over. Values outside are clamped.
inline constexpr int kToneBrightnessLimit = 100;
inline constexpr int kToneContrastMin = -100;
inline constexpr int kToneContrastMax = 240;

// Fills the kToneLutSize-byte table for brightness, contrast, colour shift and luminance
// contrast (brightness and both contrasts clamped to their ranges above). The luminance blocks
// are written only when lumaContrast is not 0. Returns 0.
int buildToneLut(uint8_t* table, int brightness, int contrast, int colourShift, int lumaContrast);

// Applies the table to width × height packed pixels; source and destination may be the same.
// With lumaContrast not 0 each pixel uses the block of its luminance (r + 2g + b) >> 4. The
// stride is not used: rows must be packed. Returns 0.
int applyToneLut(const uint8_t* src, uint8_t* dst, int width, int height, int stride, const uint8_t* table,
                 int lumaContrast);

// Builds and applies a tone table in place over packed pixels (the filters' one-line step).
void applyTone(uint8_t* pixels, int width, int height, int brightness, int contrast, int colourShift,
               int lumaContrast);

// Aspect fit of a w × h size into the box, centred, each field rounded (halves away from zero).
// A zero size or box gives the box itself.
platform::Rect fitRectInBox(float w, float h, const platform::Rect& box);
// Aspect fill over the box, centred, rounded likewise.
platform::Rect fillRectOverBox(float w, float h, const platform::Rect& box);

}  // namespace photos
