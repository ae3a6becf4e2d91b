/*
 * Reproduces the photo filters and the beauty engine's pixel steps with OpenCV calls alone, for
 * timing beside the app's own code. Every canvas is 8-bit RGBA and each step changes it in place:
 * curveLut and toneLut run a four-channel table through cv::LUT, and blend mixes a layer in one of
 * ten modes and then weights it by an alpha. entries() pairs each filter's name and index with a
 * chain of these steps; the art it needs is decoded once into statics, while stretching that art
 * to the canvas happens on every call. beautyCounterpart instead returns a new image and leaves
 * its source unchanged.
 */
#pragma once
// The filters' and the beauty engine's pixel steps written as plain OpenCV calls (cv::LUT for curve
// and tone tables, cv::cvtColor, cv::bitwise_not, cv::blur, and OpenCV arithmetic for the HDR mix
// and the blends), on a canvas of any size: the counterparts the photo benchmarks time our code
// against. Art is decoded once; stretching it to the canvas is part of each run, as drawing is.

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <functional>
#include <string>
#include <vector>

#include "app/photos/imaging/ImageBeautifyManager.h"
#include "app/photos/imaging/PixelOps.h"
#include "platform/foundation/Sandbox.h"
#include "platform/graphics/GraphicsSettings.h"

namespace filtercounterparts {

// Points both the sandbox's bundle and the graphics bundle at the source tree's resources
// directory.
inline void useArt() {
  const std::string dir = std::string(TWYN_SOURCE_DIR) + "/resources";
  platform::Sandbox::setBundlePath(dir);
  platform::GraphicsSettings::setBundleDirectory(dir);
}

// Art as RGBA, decoded once.
inline cv::Mat art(const std::string& file) {
  // IMREAD_UNCHANGED keeps an alpha channel when the file has one.
  cv::Mat m = cv::imread(std::string(TWYN_SOURCE_DIR) + "/resources/" + file, cv::IMREAD_UNCHANGED);
  // A missing or unreadable file yields a 16 × 16 opaque mid-grey image, so the steps still run.
  if (m.empty()) return cv::Mat(16, 16, CV_8UC4, cv::Scalar(128, 128, 128, 255));
  // imread returns BGR or BGRA; both become RGBA to match the canvases' channel order.
  if (m.channels() == 3) cv::cvtColor(m, m, cv::COLOR_BGR2RGBA);
  else cv::cvtColor(m, m, cv::COLOR_BGRA2RGBA);
  return m;
}

inline cv::Mat stretched(const cv::Mat& a, cv::Size size) {
  cv::Mat out;
  cv::resize(a, out, size, 0, 0, cv::INTER_LINEAR);
  return out;
}

// A 1 × 256 four-channel table whose fourth channel maps each value to itself, so cv::LUT leaves
// alpha unchanged; entry 200 is (r[200], g[200], b[200], 200).
inline cv::Mat lut4(const uint8_t* r, const uint8_t* g, const uint8_t* b) {
  cv::Mat l(1, 256, CV_8UC4);
  for (int i = 0; i < 256; ++i) l.at<cv::Vec4b>(0, i) = cv::Vec4b(r[i], g[i], b[i], static_cast<uint8_t>(i));
  return l;
}

inline void toneLut(cv::Mat& canvas, int b, int c, int k, int l) {
  // The tone table is read as three consecutive 256-entry slices for red, green and blue.
  std::vector<uint8_t> t(photos::kToneLutSize);
  photos::buildToneLut(t.data(), b, c, k, l);
  cv::LUT(canvas, lut4(t.data(), t.data() + 256, t.data() + 512), canvas);
}

// Control points are narrowed to uint8_t, so each coordinate must lie in 0..255.
inline void curveLut(cv::Mat& canvas, std::vector<std::pair<int, int>> r, std::vector<std::pair<int, int>> g,
              std::vector<std::pair<int, int>> b) {
  uint8_t t[3][256];
  std::vector<std::pair<int, int>>* lists[3] = {&r, &g, &b};
  for (int c = 0; c < 3; ++c) {
    std::vector<uint8_t> x, y;
    for (auto [px, py] : *lists[c]) {
      x.push_back(static_cast<uint8_t>(px));
      y.push_back(static_cast<uint8_t>(py));
    }
    // Fills the channel's 256 entries from that channel's control points.
    photos::buildCurveLut(static_cast<int>(x.size()), x.data(), y.data(), t[c]);
  }
  cv::LUT(canvas, lut4(t[0], t[1], t[2]), canvas);
}

enum class Mode { Normal, Multiply, Screen, Overlay, SoftLight, HardLight, Lighten, Darken, Exclusion, Color };

// The blend of `top` over `canvas` with the alpha, in OpenCV arithmetic.
inline void blend(cv::Mat& canvas, const cv::Mat& top, Mode mode, double alpha) {
  cv::Mat mixed;
  switch (mode) {
    // The layer itself; addWeighted below does all the mixing.
    case Mode::Normal: mixed = top; break;
    // a·b/255 per channel; 200 over 100 gives 78.
    case Mode::Multiply: cv::multiply(canvas, top, mixed, 1.0 / 255); break;
    // 255 − (255−a)(255−b)/255; 200 and 100 give 255 − 33 = 222.
    case Mode::Screen: {
      cv::Mat a, b;
      cv::bitwise_not(canvas, a);
      cv::bitwise_not(top, b);
      cv::multiply(a, b, mixed, 1.0 / 255);
      cv::bitwise_not(mixed, mixed);
      break;
    }
    // Overlay and HardLight share one formula with the roles swapped: Overlay decides by the
    // canvas, HardLight by the top layer. Below 128 the result is 2·base·other/255, otherwise the
    // screen-like 255 − 2(255−base)(255−other)/255; base 100 with other 200 gives 157.
    case Mode::Overlay:
    case Mode::HardLight: {
      const cv::Mat& base = mode == Mode::Overlay ? canvas : top;
      const cv::Mat& other = mode == Mode::Overlay ? top : canvas;
      cv::Mat low, high, a, b, mask;
      cv::multiply(base, other, low, 2.0 / 255);
      cv::bitwise_not(base, a);
      cv::bitwise_not(other, b);
      cv::multiply(a, b, high, 2.0 / 255);
      cv::bitwise_not(high, high);
      // Alpha at 255 falls on the upper branch and yields 255 − 0 = 255, so opaque alpha survives.
      cv::compare(base, cv::Scalar::all(128), mask, cv::CMP_LT);
      high.copyTo(mixed);
      low.copyTo(mixed, mask);  // the mask has a channel for each channel
      break;
    }
    case Mode::SoftLight: {
      cv::Mat a, b, out;
      // The soft-light formula is evaluated in floats scaled to 0..1, with the canvas as a and the
      // top layer as b.
      canvas.convertTo(a, CV_32FC4, 1.0 / 255);
      top.convertTo(b, CV_32FC4, 1.0 / 255);
      // (1 − 2b)a² + 2ba
      cv::Mat a2 = a.mul(a);
      // a = 0.5 and b = 1 give 0.25 − 0.5 + 1 = 0.75, stored as 191.
      out = a2 - 2 * b.mul(a2) + 2 * b.mul(a);
      out.convertTo(mixed, CV_8UC4, 255);
      break;
    }
    case Mode::Lighten: cv::max(canvas, top, mixed); break;
    case Mode::Darken: cv::min(canvas, top, mixed); break;
    // a + b − 2ab/255, kept in 16-bit signed so the intermediate sum over 255 is not clipped; 200
    // and 100 give 300 − 157 = 143.
    case Mode::Exclusion: {
      cv::Mat prod, sum;
      cv::multiply(canvas, top, prod, 2.0 / 255, CV_16SC4);
      cv::Mat c16, t16;
      canvas.convertTo(c16, CV_16SC4);
      top.convertTo(t16, CV_16SC4);
      sum = c16 + t16 - prod;
      sum.convertTo(mixed, CV_8UC4);
      break;
    }
    // Keeps the top layer's hue and saturation with the canvas's lightness (channel 1 in HLS);
    // alpha is dropped and comes back as 255.
    case Mode::Color: {
      cv::Mat a3, b3, ahls, bhls;
      cv::cvtColor(canvas, a3, cv::COLOR_RGBA2RGB);
      cv::cvtColor(top, b3, cv::COLOR_RGBA2RGB);
      cv::cvtColor(a3, ahls, cv::COLOR_RGB2HLS);
      cv::cvtColor(b3, bhls, cv::COLOR_RGB2HLS);
      std::vector<cv::Mat> ac, bc;
      cv::split(ahls, ac);
      cv::split(bhls, bc);
      bc[1] = ac[1];
      cv::merge(bc, bhls);
      cv::cvtColor(bhls, a3, cv::COLOR_HLS2RGB);
      cv::cvtColor(a3, mixed, cv::COLOR_RGB2RGBA);
      break;
    }
  }
  // canvas·(1−alpha) + mixed·alpha over all four channels; Multiply at 0.2 with canvas 200 and
  // mixed 78 gives 160 + 15.6 ≈ 176.
  cv::addWeighted(canvas, 1 - alpha, mixed, alpha, 0, canvas);
}

// A solid opaque layer of the canvas's size, blended like any art.
inline void fill(cv::Mat& canvas, int r, int g, int b, Mode mode, double alpha) {
  blend(canvas, cv::Mat(canvas.size(), CV_8UC4, cv::Scalar(r, g, b, 255)), mode, alpha);
}

// The inverted grey image, blurred with a 61 × 61 box, acts as a blend layer: an overlay-like mix
// with factor 1/128, chosen per channel by the canvas, then averaged with u = t + 2a − 255, i.e. t
// + a − 127.5 before the 8-bit conversion clamps it.
inline void hdrCounterpart(cv::Mat& canvas) {
  cv::Mat grey, m4, a16, m16, low, high, t, u, result, mask;
  cv::cvtColor(canvas, grey, cv::COLOR_RGBA2GRAY);
  cv::bitwise_not(grey, grey);
  cv::blur(grey, grey, cv::Size(61, 61), cv::Point(-1, -1), cv::BORDER_REPLICATE);
  cv::cvtColor(grey, m4, cv::COLOR_GRAY2RGBA);
  // 16-bit signed so products and the negative values of u survive until the final conversion.
  canvas.convertTo(a16, CV_16SC4);
  m4.convertTo(m16, CV_16SC4);
  cv::multiply(a16, m16, low, 1.0 / 128);
  cv::Mat ia = cv::Scalar::all(255) - a16, im = cv::Scalar::all(255) - m16;
  cv::multiply(ia, im, high, 1.0 / 128);
  high = cv::Scalar::all(255) - high;
  // One mask channel per canvas channel, so each channel picks its own branch.
  cv::compare(canvas, cv::Scalar::all(128), mask, cv::CMP_LT);
  t = high;
  low.copyTo(t, mask);
  u = t + 2 * a16 - cv::Scalar::all(255);
  result = (t + u) / 2;
  result.convertTo(canvas, CV_8UC4);
}


using Counterpart = std::function<void(cv::Mat&)>;

// A benchmark pairing: the name labels it, index is the filter number the app side runs, and steps
// transforms the canvas in place.
struct Entry {
  const char* name;
  int index;
  Counterpart steps;
};

inline std::vector<Entry> entries() {
  // Decoded on the first call only; later calls reuse these images.
  static const cv::Mat corner = art("filter_corner_mask.png"), retro = art("filter_retro.jpg"),
                       sun1 = art("filter_sunshine1.jpg"), sun2 = art("filter_sunshine2.jpg"),
                       bibble = art("filter_bibble.jpg"), jbg = art("filter_jiaopian_bg.png"),
                       jblack = art("filter_jiaopian_black.jpg"), pcolor = art("filter_postcard_color.jpg"),
                       pgreen = art("filter_postcard_green.png"), pborder = art("filter_postcard_border.jpg"),
                       stamp = art("filter_postcard1.png"), old1 = art("0026_mask01.jpg"),
                       old2 = art("0026_mask02.jpg"), glass0 = art("habi_mask00.jpg"), glass1 = art("habi_mask01.jpg");
  // A new vector is returned on each call; the lambdas capture nothing and reach the art through
  // the statics.
  return {
      {"Lomo", 1,
       [](cv::Mat& c) {
         // Stretched once and used by both blends.
         cv::Mat m = stretched(corner, c.size());
         blend(c, m, Mode::Multiply, 0.2);
         blend(c, m, Mode::Overlay, 0.4);
         std::vector<std::pair<int, int>> all{{0, 0}, {50, 30}, {101, 101}, {145, 166}, {198, 221}, {255, 255}};
         curveLut(c, all, all, all);
         toneLut(c, 0, 0, 0, -20);
       }},
      {"Retro", 2,
       [](cv::Mat& c) {
         // Exclusion with a solid colour at full strength.
         fill(c, 0, 27, 72, Mode::Exclusion, 1);
         blend(c, stretched(retro, c.size()), Mode::Overlay, 0.25);
         toneLut(c, -5, 15, 0, 0);
       }},
      {"Curve3", 3,
       [](cv::Mat& c) {
         std::vector<std::pair<int, int>> all{{0, 28}, {43, 26}, {63, 33}, {189, 193}, {217, 222}, {255, 255}};
         curveLut(c, all, all, all);
         curveLut(c, {{0, 27}, {53, 71}, {211, 255}, {255, 255}}, {{0, 34}, {29, 29}, {51, 41}, {186, 244}, {255, 244}},
                  {{0, 51}, {52, 113}, {87, 134}, {141, 153}, {197, 215}, {255, 215}});
       }},
      {"HDR", 4, [](cv::Mat& c) { hdrCounterpart(c); }},
      {"Diana", 5,
       [](cv::Mat& c) {
         curveLut(c, {{0, 17}, {30, 15}, {94, 72}, {221, 231}, {255, 231}},
                  {{0, 0}, {18, 28}, {96, 103}, {189, 179}, {255, 255}},
                  {{0, 34}, {11, 34}, {126, 113}, {198, 150}, {255, 150}});
         toneLut(c, 10, 30, 0, 0);
         toneLut(c, 0, 0, 0, 10);
       }},
      {"NewSunShine", 6,
       [](cv::Mat& c) {
         blend(c, stretched(sun1, c.size()), Mode::SoftLight, 0.6);
         blend(c, stretched(sun2, c.size()), Mode::Screen, 1);
         curveLut(c, {{0, 0}, {173, 208}, {255, 255}}, {{0, 0}, {103, 130}, {255, 255}},
                  {{0, 0}, {195, 174}, {255, 255}});
         // A table pass with all-zero arguments still costs a full cv::LUT over the canvas.
         toneLut(c, 0, 0, 0, 0);
         toneLut(c, 0, 0, 0, 60);
       }},
      {"Bibble", 7,
       [](cv::Mat& c) {
         toneLut(c, -10, 15, 0, 0);
         cv::Mat t = stretched(bibble, c.size());
         blend(c, t, Mode::SoftLight, 1);
         blend(c, t, Mode::Overlay, 0.3);
         blend(c, t, Mode::Screen, 0.3);
       }},
      {"Film", 8,
       [](cv::Mat& c) {
         curveLut(c, {{0, 2}, {45, 2}, {112, 93}, {255, 226}}, {{0, 0}, {135, 119}, {255, 255}},
                  {{0, 46}, {130, 121}, {255, 168}});
         curveLut(c, {{0, 0}, {26, 14}, {159, 224}, {231, 252}, {255, 252}},
                  {{0, 0}, {14, 20}, {180, 211}, {255, 255}}, {{0, 0}, {38, 45}, {198, 190}, {255, 255}});
         blend(c, stretched(jbg, c.size()), Mode::Normal, 1);
         blend(c, stretched(jblack, c.size()), Mode::Screen, 1);
       }},
      {"PostCard", 9,
       [](cv::Mat& c) {
         toneLut(c, 5, 20, 0, 0);
         toneLut(c, 0, 0, 0, 40);
         blend(c, stretched(pcolor, c.size()), Mode::Multiply, 1);
         blend(c, stretched(pgreen, c.size()), Mode::HardLight, 1);
         blend(c, stretched(pborder, c.size()), Mode::Lighten, 1);
         cv::Mat s;
         // Integer arithmetic, left to right: a 4000 × 3000 canvas gives a stamp of 1344 × 1260.
         cv::resize(stamp, s, cv::Size(c.cols * 42 / 100 * 48 / 60, c.rows * 42 / 100));
         // Top edge, 100 pixels in from the right: x = 4000 − 1344 − 100 = 2556; the canvas must
         // be wider than the stamp plus 100.
         cv::Mat roi = c(cv::Rect(c.cols - s.cols - 100, 0, s.cols, s.rows));
         cv::Mat prod;
         cv::multiply(roi, s, prod, 1.0 / 255);
         // roi is a view into the canvas, so this writes the product back in place.
         prod.copyTo(roi);
       }},
      {"Oldpic", 10,
       [](cv::Mat& c) {
         blend(c, stretched(old1, c.size()), Mode::Color, 0.8);
         blend(c, stretched(old2, c.size()), Mode::Screen, 1);
       }},
      {"Glass", 11,
       [](cv::Mat& c) {
         blend(c, stretched(glass0, c.size()), Mode::Normal, 0.3);
         blend(c, stretched(glass1, c.size()), Mode::Screen, 1);
       }},
  };
}

// The beauty engine at white 50 and smooth 50: whitening table, grey, box blur, mask table, the
// light curve mixed in by the mask.
inline cv::Mat beautyCounterpart(const cv::Mat& source) {
  // The three tables are built on the first call only.
  static const auto tables = [] {
    struct Tables {
      cv::Mat whiteLut, lightLut, maskLut;
    } t;
    // Static because maskLut below wraps mask's memory without copying it, so the array must
    // outlive that table.
    static uint8_t white[256], mask[256], light[256], lifted[256];
    photos::ImageBeautifyManager::whiteningTable(white);
    photos::ImageBeautifyManager::maskTable(mask);
    const uint8_t xs[5] = {0, 64, 127, 192, 255}, ys[5] = {0, 84, 157, 212, 255};
    photos::buildCurveLut(5, xs, ys, light);
    const float alpha = 50.0f / 90.0f;
    // Moves each value toward the whitening table by alpha ≈ 0.556; v = 100 with white 140 gives
    // 122.
    for (int v = 0; v < 256; ++v) lifted[v] = cv::saturate_cast<uint8_t>(v + (white[v] - v) * alpha);
    t.whiteLut = lut4(lifted, lifted, lifted);
    t.lightLut = lut4(light, light, light);
    t.maskLut = cv::Mat(1, 256, CV_8UC1, mask);
    return t;
  }();
  // Works on a copy so the shared source stays unchanged for the next run.
  cv::Mat canvas = source.clone(), grey, blurred, diff, mask, mask4, lit, delta;
  // The grey image is taken before whitening, so the mask follows the original picture.
  cv::cvtColor(canvas, grey, cv::COLOR_RGBA2GRAY);
  cv::LUT(canvas, tables.whiteLut, canvas);
  cv::blur(grey, blurred, cv::Size(21, 21), cv::Point(-1, -1), cv::BORDER_REPLICATE);
  cv::Mat g16, b16;
  grey.convertTo(g16, CV_16S);
  blurred.convertTo(b16, CV_16S);
  // Detail index: 128 on flat areas, lower where the pixel is darker than its surroundings; grey
  // 90 beside blur 100 gives 118. Kept in 16 bits so negative differences last until the
  // conversion clamps them.
  cv::Mat idx16 = g16 - b16 + 128;
  idx16.convertTo(diff, CV_8U);  // saturates to 0..255
  cv::LUT(diff, tables.maskLut, mask);
  cv::cvtColor(mask, mask4, cv::COLOR_GRAY2RGBA);
  cv::LUT(canvas, tables.lightLut, lit);
  cv::Mat c16, l16, m16;
  canvas.convertTo(c16, CV_16SC4);
  lit.convertTo(l16, CV_16SC4);
  mask4.convertTo(m16, CV_16SC4);
  // (lit − canvas)·mask/256: mask 0 keeps the whitened pixel, 255 takes almost all the light
  // curve; canvas 100, lit 140 and mask 128 give 120. Alpha is unchanged because both tables map
  // it to itself.
  cv::multiply(l16 - c16, m16, delta, 1.0 / 256);
  cv::Mat out16 = c16 + delta;
  out16.convertTo(canvas, CV_8UC4);
  return canvas.clone();
}

}  // namespace filtercounterparts
