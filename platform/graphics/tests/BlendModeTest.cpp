// Each blend mode on single pixels against the W3C Compositing and Blending formulas, computed
// here independently in double precision.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "platform/graphics/GraphicsContext.h"

namespace platform {
namespace {

// A straight (not premultiplied) colour, channels in 0 to 1.
struct Rgb {
  double r, g, b;
};

// The D(cb) term of soft light, used only when cs is above 0.5: a cubic up to 0.25, the square
// root above it.
double softLightD(double cb) {
  return cb <= 0.25 ? ((16 * cb - 12) * cb + 4) * cb : std::sqrt(cb);
}

// The per-channel result B(cb, cs) of a separable mode; any other mode reaching here fails the
// test and gives 0.
double separable(BlendMode m, double cb, double cs) {
  switch (m) {
    case BlendMode::Normal:
      return cs;
    case BlendMode::Multiply:
      return cb * cs;
    case BlendMode::Screen:
      return cb + cs - cb * cs;
    case BlendMode::Overlay:  // HardLight with the layers exchanged
      return cb <= 0.5 ? cs * 2 * cb : cs + (2 * cb - 1) - cs * (2 * cb - 1);
    case BlendMode::Darken:
      return std::min(cb, cs);
    case BlendMode::Lighten:
      return std::max(cb, cs);
    case BlendMode::ColorDodge:
      // cb == 0 is tested first, so a black backdrop stays 0 even under a white source.
      return cb == 0 ? 0 : cs == 1 ? 1 : std::min(1.0, cb / (1 - cs));
    case BlendMode::ColorBurn:
      // Mirrors ColorDodge: a white backdrop stays 1 even under a black source.
      return cb == 1 ? 1 : cs == 0 ? 0 : 1 - std::min(1.0, (1 - cb) / cs);
    case BlendMode::HardLight:
      return cs <= 0.5 ? cb * 2 * cs : cb + (2 * cs - 1) - cb * (2 * cs - 1);
    case BlendMode::SoftLight:
      return cs <= 0.5 ? cb - (1 - 2 * cs) * cb * (1 - cb) : cb + (2 * cs - 1) * (softLightD(cb) - cb);
    case BlendMode::Difference:
      return std::fabs(cb - cs);
    case BlendMode::Exclusion:
      return cb + cs - 2 * cb * cs;
    default:
      ADD_FAILURE() << "not separable";
      return 0;
  }
}

double lum(Rgb c) {
  return 0.3 * c.r + 0.59 * c.g + 0.11 * c.b;
}
// Pulls channels outside 0 to 1 back toward grey at the same luminance l; e.g. (1.2, 0.5, 0.5) has
// l = 0.71 and k = 0.29 / 0.49, so red lands on 1.0 and lum is kept.
Rgb clipColor(Rgb c) {
  double l = lum(c), n = std::min({c.r, c.g, c.b}), x = std::max({c.r, c.g, c.b});
  auto f = [&](double v, double k) { return l + (v - l) * k; };
  if (n < 0) c = {f(c.r, l / (l - n)), f(c.g, l / (l - n)), f(c.b, l / (l - n))};
  if (x > 1) c = {f(c.r, (1 - l) / (x - l)), f(c.g, (1 - l) / (x - l)), f(c.b, (1 - l) / (x - l))};
  return c;
}
// Shifts every channel by the same amount so lum becomes l, then clips.
Rgb setLum(Rgb c, double l) {
  double d = l - lum(c);
  return clipColor({c.r + d, c.g + d, c.b + d});
}
double sat(Rgb c) {
  return std::max({c.r, c.g, c.b}) - std::min({c.r, c.g, c.b});
}
// Sorts pointers to the channels so min, mid and max are rewritten in place: max becomes s, min 0,
// and mid keeps its place in the old range, scaled to s.
Rgb setSat(Rgb c, double s) {
  std::array<double*, 3> v{&c.r, &c.g, &c.b};
  std::sort(v.begin(), v.end(), [](double* a, double* b) { return *a < *b; });
  // A grey colour (max equal to min) has no hue to keep and becomes all 0.
  if (*v[2] > *v[0]) {
    *v[1] = (*v[1] - *v[0]) * s / (*v[2] - *v[0]);
    *v[2] = s;
  } else {
    *v[1] = *v[2] = 0;
  }
  *v[0] = 0;
  return c;
}

// Hue, Saturation, Color and Luminosity mix whole colours; every other mode goes channel by
// channel.
Rgb blend(BlendMode m, Rgb cb, Rgb cs) {
  switch (m) {
    case BlendMode::Hue:
      return setLum(setSat(cs, sat(cb)), lum(cb));
    case BlendMode::Saturation:
      return setLum(setSat(cb, sat(cs)), lum(cb));
    case BlendMode::Color:
      return setLum(cs, lum(cb));
    case BlendMode::Luminosity:
      return setLum(cb, lum(cs));
    default:
      return {separable(m, cb.r, cs.r), separable(m, cb.g, cs.g), separable(m, cb.b, cs.b)};
  }
}

struct Case {
  Color backdrop, source;
};

// Colours that reach every branch: dark and light channels on both sides of 0.25 and 0.5,
// saturated and grey colours, and translucent layers.
const Case kCases[] = {
    {Color::rgba(0.2, 0.5, 0.8, 1), Color::rgba(0.9, 0.3, 0.1, 1)},
    {Color::rgba(0.1, 0.15, 0.9, 1), Color::rgba(0.45, 0.55, 0.7, 1)},
    {Color::rgba(0.95, 0.6, 0.3, 1), Color::rgba(0.2, 0.8, 0.9, 1)},
    {Color::rgba(0.5, 0.5, 0.5, 1), Color::rgba(1, 0, 0, 1)},
    {Color::rgba(0, 1, 0.3, 1), Color::rgba(0.6, 0.6, 0.6, 1)},
    {Color::rgba(0.7, 0.2, 0.4, 0.6), Color::rgba(0.3, 0.9, 0.5, 0.7)},
    {Color::rgba(0.25, 0.75, 0.1, 0.8), Color::rgba(0.8, 0.2, 0.65, 0.5)},
};

// The sixteen modes checked against the formulas; the Porter-Duff modes and Clear are tested
// apart.
const BlendMode kModes[] = {
    BlendMode::Normal,    BlendMode::Multiply,   BlendMode::Screen,     BlendMode::Overlay,
    BlendMode::Darken,    BlendMode::Lighten,    BlendMode::ColorDodge, BlendMode::ColorBurn,
    BlendMode::SoftLight, BlendMode::HardLight,  BlendMode::Difference, BlendMode::Exclusion,
    BlendMode::Hue,       BlendMode::Saturation, BlendMode::Color,      BlendMode::Luminosity,
};

// One pixel holding the backdrop; returns what is stored (premultiplied bytes).
std::shared_ptr<GraphicsContext> pixelWith(const Color& c) {
  // Copy stores the colour whatever the pixel held; Normal is restored so every test starts from
  // the default mode.
  auto ctx = GraphicsContext::createBitmap(1, 1);
  ctx->setBlendMode(BlendMode::Copy);
  ctx->setFillColor(c);
  ctx->fillRect(Rect(0, 0, 1, 1));
  ctx->setBlendMode(BlendMode::Normal);
  return ctx;
}

TEST(BlendModeTest, EveryModeFollowsTheCompositingFormulasOnSinglePixels) {
  for (BlendMode mode : kModes) {
    for (const Case& c : kCases) {
      auto ctx = pixelWith(c.backdrop);
      GraphicsContext::Pixel before = ctx->pixelAt(0, 0);
      // The backdrop as stored, back to straight colour.
      double ab = before.a / 255.0;
      // Divides the premultiplied bytes by alpha; ab is never 0 here, since every case's backdrop
      // alpha is at least 0.6.
      Rgb cb{before.r / 255.0 / ab, before.g / 255.0 / ab, before.b / 255.0 / ab};
      double as = c.source.alpha;
      Rgb cs{c.source.red, c.source.green, c.source.blue};

      ctx->setBlendMode(mode);
      ctx->setFillColor(c.source);
      ctx->fillRect(Rect(0, 0, 1, 1));
      GraphicsContext::Pixel got = ctx->pixelAt(0, 0);

      Rgb b = blend(mode, cb, cs);
      // Premultiplied result: the source alone where only it covers, the backdrop alone where only
      // it covers, the blend where both do; e.g. as = 0.7 and ab = 0.6 weigh them 0.28, 0.18 and
      // 0.42, which sum to the expected alpha 0.88.
      auto co = [&](double s, double d, double bl) { return as * (1 - ab) * s + ab * (1 - as) * d + as * ab * bl; };
      double expected[4] = {co(cs.r, cb.r, b.r), co(cs.g, cb.g, b.g), co(cs.b, cb.b, b.b), as + ab * (1 - as)};
      uint8_t actual[4] = {got.r, got.g, got.b, got.a};
      for (int k = 0; k < 4; ++k) {
        EXPECT_NEAR(actual[k], expected[k] * 255, 1.6)
            << "mode " << static_cast<int>(mode) << ", component " << k << ", backdrop (" << cb.r << ", " << cb.g
            << ", " << cb.b << ", " << ab << "), source (" << cs.r << ", " << cs.g << ", " << cs.b << ", " << as << ")";
      }
    }
  }
}

TEST(BlendModeTest, PorterDuffModesAndClear) {
  // Backdrop: blue at alpha 0.5 (premultiplied 0, 0, 0.5, 0.5); source: red at alpha 0.75.
  const Color backdrop = Color::rgba(0, 0, 1, 0.5), source = Color::rgba(1, 0, 0, 0.75);
  // Premultiplied RGBA of source and backdrop.
  const double s[4] = {0.75, 0, 0, 0.75}, d[4] = {0, 0, 0.5, 0.5};
  const double as = 0.75, ab = 0.5;
  struct Expectation {
    BlendMode mode;
    double ks, kd;  // result = ks × source + kd × backdrop
  };
  // E.g. SourceAtop: alpha 0.5 × 0.75 + 0.25 × 0.5 = 0.5, red 0.5 × 0.75 = 0.375.
  const Expectation table[] = {
      {BlendMode::Clear, 0, 0},
      {BlendMode::Copy, 1, 0},
      {BlendMode::SourceIn, ab, 0},
      {BlendMode::SourceOut, 1 - ab, 0},
      {BlendMode::SourceAtop, ab, 1 - as},
      {BlendMode::DestinationOver, 1 - ab, 1},
      {BlendMode::DestinationIn, 0, as},
      {BlendMode::DestinationOut, 0, 1 - as},
      {BlendMode::DestinationAtop, 1 - ab, as},
      {BlendMode::XOR, 1 - ab, 1 - as},
      {BlendMode::PlusLighter, 1, 1},
  };
  for (const Expectation& e : table) {
    auto ctx = pixelWith(backdrop);
    ctx->setBlendMode(e.mode);
    ctx->setFillColor(source);
    ctx->fillRect(Rect(0, 0, 1, 1));
    GraphicsContext::Pixel p = ctx->pixelAt(0, 0);
    uint8_t got[4] = {p.r, p.g, p.b, p.a};
    for (int k = 0; k < 4; ++k) {
      // The clamp is needed for PlusLighter, whose alpha 0.75 + 0.5 would be 1.25.
      double want = std::min(1.0, e.ks * s[k] + e.kd * d[k]);
      EXPECT_NEAR(got[k], want * 255, 1.0) << "mode " << static_cast<int>(e.mode) << " component " << k;
    }
  }
}

TEST(BlendModeTest, CoverageAndGlobalAlphaWeighTheResult) {
  // Copy over half a pixel: half the old pixel and half the new one.
  auto ctx = pixelWith(Color::rgba(0, 0, 1, 1));
  ctx->setBlendMode(BlendMode::Copy);
  ctx->setFillColor(Color::rgba(1, 0, 0, 1));
  ctx->fillRect(Rect(0, 0, 0.5, 1));
  // Half coverage: 0.5 × 255 = 127.5 rounds to 128 for both red and blue, and alpha stays 255.
  EXPECT_EQ(ctx->pixelAt(0, 0), (GraphicsContext::Pixel{128, 0, 128, 255}));

  // Global alpha scales the source: multiply at alpha 0.5 over white gives the mean of white and the colour.
  ctx = pixelWith(Color::whiteColor());
  ctx->setBlendMode(BlendMode::Multiply);
  ctx->setAlpha(0.5);
  ctx->setFillColor(Color::rgba(0.2, 0.4, 1, 1));
  ctx->fillRect(Rect(0, 0, 1, 1));
  GraphicsContext::Pixel p = ctx->pixelAt(0, 0);
  // Multiply over white gives the colour itself, so at alpha 0.5 red is 0.5 × 0.2 + 0.5 × 1 = 0.6.
  EXPECT_NEAR(p.r, 0.6 * 255, 1);
  EXPECT_NEAR(p.g, 0.7 * 255, 1);
  EXPECT_EQ(p.b, 255);
  EXPECT_EQ(p.a, 255);
}

// The separable and non-separable modes end at 15 with Luminosity; Clear opens the Porter-Duff
// modes at 16, and values past 27 or below 0 give nothing.
TEST(BlendModeTest, ModeNumbersFollowThePhone) {
  EXPECT_EQ(blendModeFromValue(3), BlendMode::Overlay);
  EXPECT_EQ(blendModeFromValue(15), BlendMode::Luminosity);
  EXPECT_EQ(blendModeFromValue(16), BlendMode::Clear);
  EXPECT_EQ(blendModeFromValue(27), BlendMode::PlusLighter);
  EXPECT_FALSE(blendModeFromValue(28));
  EXPECT_FALSE(blendModeFromValue(-1));
}

}  // namespace
}  // namespace platform
