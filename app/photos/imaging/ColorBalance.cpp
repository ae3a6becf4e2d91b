/*
 * Builds 256-entry lookup tables for colour balance and applies them to RGBA pixels, either
 * channel by channel or while keeping each pixel's original HSL lightness; it also holds the
 * oil-paint effect. colorBalance checks the amounts, colorBalanceTables fills the process-wide
 * transfer curves (once, from any thread) and weights the chosen range's curve by each amount, and
 * one of the two apply routines then rewrites red, green and blue in place. The keep-lightness
 * path goes through the whole-number HSL conversions below, so its results are quantised to whole
 * degrees and percent. oilPaint reads the source into a scratch buffer before writing any pixel
 * back.
 */
#include "app/photos/imaging/ColorBalance.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>
#include <vector>

namespace photos {

namespace {

// [range][positive?] → 256 doubles.
std::array<std::array<std::array<double, 256>, 2>, 3> g_transfer;
// Guards the single filling of g_transfer, so concurrent first calls all see complete tables.
std::once_flag g_transferOnce;

// Rises steeply, then flattens toward about 1: i = 0 gives 0.075, i = 16 gives 0.575, i = 255
// gives about 1.016.
double highlightCurve(int i) { return 1.075 - 1.0 / (i / 16.0 + 1.0); }
// A parabola peaking at 0.667 for i = 127 and falling to 0 at i = 0 and i = 254.
double midCurve(int i) {
  const double t = (i - 127) / 127.0;
  return 0.667 * (1 - t * t);
}

}  // namespace

// Index [range][1] serves positive amounts and [range][0] zero or negative ones. Negative shadows
// use the highlight curve mirrored (255 − i), so they weigh most on the darkest values; positive
// highlights weigh most on the brightest; every other case uses the midtone curve.
void initColorBalanceTables() {
  std::call_once(g_transferOnce, [] {
    for (int i = 0; i < 256; ++i) {
      g_transfer[0][1][i] = midCurve(i);
      g_transfer[0][0][i] = highlightCurve(255 - i);
      g_transfer[1][1][i] = midCurve(i);
      g_transfer[1][0][i] = midCurve(i);
      g_transfer[2][1][i] = highlightCurve(i);
      g_transfer[2][0][i] = midCurve(i);
    }
  });
}

// Only the requested range gets non-zero amounts, so a range outside 0..2 yields identity tables.
// Example: range 2, cyanRed 15, i = 128: 15 × highlightCurve(128) = 15 × 0.964 = 14.46, truncated
// to 14, so red 128 becomes 142; at i = 255 the sum 15.2 pushes past 255 and is clamped.
void colorBalanceTables(int range, int cyanRed, int magentaGreen, int yellowBlue, uint8_t red[256],
                        uint8_t green[256], uint8_t blue[256]) {
  initColorBalanceTables();
  int amounts[3][3] = {};  // [range][axis]
  if (range >= 0 && range <= 2) {
    amounts[range][0] = cyanRed;
    amounts[range][1] = magentaGreen;
    amounts[range][2] = yellowBlue;
  }
  uint8_t* out[3] = {red, green, blue};
  for (int axis = 0; axis < 3; ++axis)
    for (int i = 0; i < 256; ++i) {
      double sum = 0;
      // The sign picks the curve; an amount of 0 picks [0] but adds nothing. Example: yellowBlue
      // −15 in highlights at i = 127 adds −15 × 0.667 = −10.0.
      for (int r = 0; r < 3; ++r) sum += amounts[r][axis] * g_transfer[r][amounts[r][axis] > 0 ? 1 : 0][i];
      // std::trunc rounds toward zero, so −10.005 becomes −10 and 14.46 becomes 14 before the
      // clamp to 0..255.
      out[axis][i] = static_cast<uint8_t>(std::clamp(i + static_cast<int>(std::trunc(sum)), 0, 255));
    }
}

// Any amount outside −100..100 returns before the tables are built, leaving the pixels unchanged;
// a non-zero preserveLightness picks the HSL path.
void colorBalance(uint8_t* pixels, int width, int height, int step, int range, int cyanRed, int magentaGreen,
                  int yellowBlue, int preserveLightness) {
  for (int a : {cyanRed, magentaGreen, yellowBlue})
    if (a < -100 || a > 100) return;
  uint8_t red[256], green[256], blue[256];
  colorBalanceTables(range, cyanRed, magentaGreen, yellowBlue, red, green, blue);
  if (preserveLightness)
    applyColorBalanceKeepLightness(pixels, width, height, step, red, green, blue);
  else
    applyColorBalanceTables(pixels, width, height, step, red, green, blue);
}

// Pixel i starts at i × step with no row padding, so step 4 means packed RGBA; byte 3 is never
// read or written.
void applyColorBalanceTables(uint8_t* pixels, int width, int height, int step, const uint8_t* red,
                             const uint8_t* green, const uint8_t* blue) {
  if (!pixels || width <= 0 || height <= 0) return;
  const size_t count = static_cast<size_t>(width) * height;
  for (size_t i = 0; i < count; ++i) {
    uint8_t* p = pixels + i * step;
    p[0] = red[p[0]];
    p[1] = green[p[1]];
    p[2] = blue[p[2]];
  }
}

// HSL lightness (max + min) / 2 as a truncated percent; pure red (255, 0, 0) gives (1 + 0) / 2 ×
// 100 = 50.
int rgbLightness(int r, int g, int b) {
  const double mx = std::max({r, g, b}) / 255.0, mn = std::min({r, g, b}) / 255.0;
  return std::clamp(static_cast<int>((mx + mn) / 2 * 100), 0, 100);
}

// Hue comes from whichever channel is largest; adding 6 when the red-led difference is negative
// wraps it into 0..360. Example: (0, 0, 255) gives hue (0 − 0) / 1 + 4 = 4 → 240, saturation 1 /
// (1 + 0) → 100, lightness 50. Greys (max equal to min) give hue and saturation 0.
void rgbToHsl(int r, int g, int b, int& h, int& s, int& l) {
  const double rf = r / 255.0, gf = g / 255.0, bf = b / 255.0;
  const double mx = std::max({rf, gf, bf}), mn = std::min({rf, gf, bf});
  const double light = (mx + mn) / 2;
  double hue = 0, sat = 0;
  if (mx != mn) {
    const double d = mx - mn;
    sat = light > 0.5 ? d / (2 - mx - mn) : d / (mx + mn);
    if (mx == rf)
      hue = (gf - bf) / d + (gf < bf ? 6 : 0);
    else if (mx == gf)
      hue = (bf - rf) / d + 2;
    else
      hue = (rf - gf) / d + 4;
    hue *= 60;
  }
  // All three values are truncated, so a round trip through hslToRgb can move a channel by a step
  // or two.
  h = std::clamp(static_cast<int>(hue), 0, 360);
  s = std::clamp(static_cast<int>(sat * 100), 0, 100);
  l = std::clamp(static_cast<int>(light * 100), 0, 100);
}

// Zero saturation gives a grey at the lightness. Otherwise q and p bound the channel, and each
// channel is read from the piecewise ramp at the hue shifted by ±1/3. Example: h 0, s 100, l 50
// gives q = 1 and p = 0; red at t = 1/3 is q → 255 and green at t = 0 is p → 0.
void hslToRgb(int h, int s, int l, int& r, int& g, int& b) {
  const double hf = h / 360.0, sf = s / 100.0, lf = l / 100.0;
  auto channel = [](double p, double q, double t) {
    if (t < 0) t += 1;
    if (t > 1) t -= 1;
    if (t < 1.0 / 6) return p + (q - p) * 6 * t;
    if (t < 0.5) return q;
    if (t < 2.0 / 3) return p + (q - p) * (2.0 / 3 - t) * 6;
    return p;
  };
  double rf, gf, bf;
  if (sf == 0) {
    rf = gf = bf = lf;
  } else {
    const double q = lf < 0.5 ? lf * (1 + sf) : lf + sf - lf * sf, p = 2 * lf - q;
    rf = channel(p, q, hf + 1.0 / 3);
    gf = channel(p, q, hf);
    bf = channel(p, q, hf - 1.0 / 3);
  }
  r = std::clamp(static_cast<int>(rf * 255), 0, 255);
  g = std::clamp(static_cast<int>(gf * 255), 0, 255);
  b = std::clamp(static_cast<int>(bf * 255), 0, 255);
}

// Each colour is mapped through the tables and keeps the mapped hue and saturation but the
// lightness of the unmapped pixel, so the balance shifts tint without brightening or darkening.
// Alpha is left as it was.
void applyColorBalanceKeepLightness(uint8_t* pixels, int width, int height, int step, const uint8_t* red,
                                    const uint8_t* green, const uint8_t* blue) {
  if (!pixels || width <= 0 || height <= 0) return;
  const size_t count = static_cast<size_t>(width) * height;
  for (size_t i = 0; i < count; ++i) {
    uint8_t* p = pixels + i * step;
    int h, s, l, r, g, b;
    rgbToHsl(red[p[0]], green[p[1]], blue[p[2]], h, s, l);
    hslToRgb(h, s, rgbLightness(p[0], p[1], p[2]), r, g, b);
    p[0] = static_cast<uint8_t>(r);
    p[1] = static_cast<uint8_t>(g);
    p[2] = static_cast<uint8_t>(b);
  }
}

// The result goes into a packed scratch buffer so that every window reads original pixels rather
// than ones already painted. Radius 0 gives a one-pixel window, which only quantises: 203 >> 3 =
// 25, written back as 200.
void oilPaint(uint8_t* pixels, int width, int height, int step, int radius) {
  if (!pixels || width <= 0 || height <= 0 || radius < 0) return;
  std::vector<uint8_t> out(static_cast<size_t>(width) * height * 4);
  for (int y = 0; y < height; ++y) {
    // Windows are clipped at the borders, so edge pixels count fewer samples.
    const int y0 = std::max(0, y - radius), y1 = std::min(height - 1, y + radius);
    for (int x = 0; x < width; ++x) {
      const int x0 = std::max(0, x - radius), x1 = std::min(width - 1, x + radius);
      int hist[3][32] = {};
      for (int yy = y0; yy <= y1; ++yy)
        for (int xx = x0; xx <= x1; ++xx) {
          const uint8_t* p = pixels + (static_cast<size_t>(yy) * width + xx) * step;
          ++hist[0][p[0] >> 3];
          ++hist[1][p[1] >> 3];
          ++hist[2][p[2] >> 3];
        }
      uint8_t* o = &out[(static_cast<size_t>(y) * width + x) * 4];
      for (int c = 0; c < 3; ++c) {
        int best = 0;
        for (int bin = 1; bin < 32; ++bin)
          if (hist[c][bin] > hist[c][best]) best = bin;
        o[c] = static_cast<uint8_t>(best * 8);
      }
      o[3] = 255;
    }
  }
  const size_t count = static_cast<size_t>(width) * height;
  // Copies all 4 scratch bytes per pixel, including the alpha of 255 set above.
  for (size_t i = 0; i < count; ++i) std::copy_n(&out[i * 4], 4, pixels + i * step);
}

}  // namespace photos
