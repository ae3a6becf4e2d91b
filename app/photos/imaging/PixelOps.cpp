/*
 * Builds byte lookup tables and runs pixel buffers through them, and places a sized rectangle
 * inside a box. Curves are per-channel piecewise-linear tables over bytes 0–2. The tone path has
 * two halves: buildToneLut fills the table and applyToneLut reads it. Both must get the same
 * lumaContrast, because the luminance blocks are written only when it is non-zero. applyTone runs
 * the two in order over one in-place buffer.
 */
#include "app/photos/imaging/PixelOps.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace photos {

namespace {

// Clamps before narrowing, so -3 becomes 0 and 300 becomes 255 rather than wrapping.
inline uint8_t clampByte(long v) { return static_cast<uint8_t>(std::clamp<long>(v, 0, 255)); }

}  // namespace

int buildCurveLut(int n, const uint8_t* x, const uint8_t* y, uint8_t* table) {
  if (n < 2 || !x || !y || !table) return -1;
  // Strictly rising x also keeps x1 - x0 above zero in the division below.
  for (int k = 1; k < n; ++k)
    if (x[k] <= x[k - 1]) return -1;
  int seg = 0;  // the current segment runs from point seg to point seg + 1
  for (int v = 0; v < 256; ++v) {
    while (seg + 2 < n && v > x[seg + 1]) ++seg;
    const int x0 = x[seg], y0 = y[seg], x1 = x[seg + 1], y1 = y[seg + 1];
    long out;
    if (v == x0) {
      out = y0;
    } else if (v == x1) {
      out = y1;
    } else {
      // trunc rounds toward zero, so negative extrapolations move up before the clamp.
      out = static_cast<long>(std::trunc(y0 + static_cast<double>(v - x0) * (y1 - y0) / (x1 - x0)));
    }
    table[v] = clampByte(out);
  }
  return 1;
}

int applyCurvesRGB(uint8_t* pixels, int width, int height, int step, int nR, const uint8_t* xR,
                   const uint8_t* yR, int nG, const uint8_t* xG, const uint8_t* yG, int nB, const uint8_t* xB,
                   const uint8_t* yB) {
  uint8_t red[256], green[256], blue[256];
  // All three tables are built before any pixel is touched, so a refused curve leaves the buffer
  // as it was.
  if (buildCurveLut(nR, xR, yR, red) < 0 || buildCurveLut(nG, xG, yG, green) < 0 ||
      buildCurveLut(nB, xB, yB, blue) < 0)
    return -1;
  // Three bytes are written per pixel, so a smaller step is rejected (returning 0, not -1).
  if (!pixels || width <= 0 || height <= 0 || step < 3) return 0;
  // The product is taken in size_t so large images cannot overflow int.
  const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
  uint8_t* p = pixels;
  for (size_t i = 0; i < count; ++i, p += step) {
    p[0] = red[p[0]];
    p[1] = green[p[1]];
    p[2] = blue[p[2]];
  }
  return 0;
}

float toneSlope(int contrast) {
  // Past these the line would stand upright or fall (and the arithmetic overflow): the meaningful
  // range, 1° to 89°.
  contrast = std::clamp(contrast, kToneContrastMin, kToneContrastMax);
  // Contrast 0..240 spreads over 45°..89° and -100..0 over 1°..45°, with integer division.
  // Example: 120 gives 45 + 5280/240 = 67° (slope ≈ 2.36), and -50 gives 45 - 22 = 23°.
  const int angle = contrast >= 0 ? 45 + (44 * contrast) / 240 : 45 + (44 * contrast) / 100;
  const float radians = static_cast<float>(angle * 3.14159 / 180);
  return std::tan(radians);
}

int buildToneLut(uint8_t* table, int brightness, int contrast, int colourShift, int lumaContrast) {
  // Beyond ±100 every entry is already at its end: the same table, without overflow.
  brightness = std::clamp(brightness, -kToneBrightnessLimit, kToneBrightnessLimit);
  // Brightness becomes a byte offset: 40 gives 102.
  const int b = (255 * brightness) / 100;
  const float slope = toneSlope(contrast);
  uint8_t* red = table;
  uint8_t* green = table + 256;
  uint8_t* blue = table + 512;
  for (int j = 0; j < 256; ++j) {
    const int v = j + b;
    // The shifted input is clamped to 0..255 and centred on 128, so the line pivots at mid-grey.
    const int d = v < 0 ? -128 : (v > 255 ? 127 : v - 128);
    // Example with slope 2.36 and no brightness: j 200 gives d 72 and 72·2.36 + 128 ≈ 298, clamped
    // to 255.
    const uint8_t e = clampByte(static_cast<long>(std::trunc(d * static_cast<double>(slope) + 128)));
    red[j] = green[j] = blue[j] = e;
  }
  if (colourShift != 0) {
    const int k = colourShift;
    // Example with colourShift 50: o = trunc(110·sin 45°) = 77 and m = trunc(-90·sin(-135°)) = 63.
    // Red then drops 77, green rises 15 + 25 = 40, and blue drops 63.
    const int o = static_cast<int>(110.0f * std::sin(static_cast<float>(k) * 3.14159f * 0.5f / 100.0f));
    const int m = static_cast<int>(-90 * std::sin(static_cast<double>((-3 * static_cast<int64_t>(k)) / 2) * 3.14159 / 100));
    for (int j = 0; j < 256; ++j) {
      red[j] = clampByte(red[j] - o);
      green[j] = clampByte(green[j] + o / 5 + (2 * m) / 5);
      blue[j] = clampByte(blue[j] - m);
    }
  }
  if (lumaContrast != 0) {
    const double h = toneSlope(lumaContrast);
    // Block i steepens the already shifted tables around grey 4i with the luminance slope. Index
    // 63 pivots at 252, matching the largest (r + 2g + b) >> 4, which is 1020 >> 4 = 63.
    for (int i = 0; i < 64; ++i) {
      uint8_t* block = table + 768 + 768 * i;
      const int grey = 4 * i;
      for (int c = 0; c < 3; ++c) {
        const uint8_t* from = table + 256 * c;
        uint8_t* to = block + 256 * c;
        for (int j = 0; j < 256; ++j) to[j] = clampByte(static_cast<long>(std::trunc((from[j] - grey) * h + grey)));
      }
    }
  }
  return 0;
}

int applyToneLut(const uint8_t* src, uint8_t* dst, int width, int height, int /*stride*/, const uint8_t* table,
                 int lumaContrast) {
  if (!src || !dst || !table || width <= 0 || height <= 0) return 0;
  const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
  if (lumaContrast == 0) {
    for (size_t i = 0; i < count; ++i) {
      const uint8_t* s = src + 4 * i;
      uint8_t* d = dst + 4 * i;
      d[0] = table[s[0]];
      d[1] = table[256 + s[1]];
      d[2] = table[512 + s[2]];
      // In place, alpha is already in the destination.
      if (d != s) d[3] = s[3];
    }
  } else {
    for (size_t i = 0; i < count; ++i) {
      const uint8_t* s = src + 4 * i;
      uint8_t* d = dst + 4 * i;
      // Example: r = g = b = 128 gives 512 >> 4 = 32, a block pivoting at grey 128.
      const int y = (s[0] + 2 * s[1] + s[2]) >> 4;
      const uint8_t* block = table + 768 + 768 * y;
      // All three are read before any write, so in-place runs look up original bytes.
      const uint8_t r = block[s[0]], g = block[256 + s[1]], b = block[512 + s[2]];
      d[0] = r;
      d[1] = g;
      d[2] = b;
      if (d != s) d[3] = s[3];
    }
  }
  return 0;
}

void applyTone(uint8_t* pixels, int width, int height, int brightness, int contrast, int colourShift,
               int lumaContrast) {
  // The table is sized for all blocks even when they stay unwritten.
  std::vector<uint8_t> table(kToneLutSize);
  buildToneLut(table.data(), brightness, contrast, colourShift, lumaContrast);
  applyToneLut(pixels, pixels, width, height, width * 4, table.data(), lumaContrast);
}

namespace {

platform::Rect placeInBox(float w, float h, const platform::Rect& box, bool fill) {
  const double bx = box.origin.x, by = box.origin.y, bw = box.size.width, bh = box.size.height;
  // This guard keeps the aspect divisions away from zero.
  if (w == 0 || h == 0 || bw == 0 || bh == 0) return box;
  const bool wider = static_cast<double>(w) / h > bw / bh;
  auto r = [](double v) { return std::round(v); };
  // Example: 400 × 200 into a 100 × 100 box. Fit scales to the width, giving (0, 25, 100, 50).
  // Fill scales to the height, giving (-50, 0, 200, 100).
  if (wider != fill) {  // scaled to the box width
    const double fh = h * (bw / w);
    return platform::Rect(r(bx), r(by + (bh - fh) * 0.5), r(bw), r(fh));
  }
  const double fw = w * (bh / h);  // scaled to the box height
  return platform::Rect(r(bx + (bw - fw) * 0.5), r(by), r(fw), r(bh));
}

}  // namespace

platform::Rect fitRectInBox(float w, float h, const platform::Rect& box) { return placeInBox(w, h, box, false); }

platform::Rect fillRectOverBox(float w, float h, const platform::Rect& box) { return placeInBox(w, h, box, true); }

}  // namespace photos
