#pragma once
// Shared fixtures of the photo tests: the resources folder with the filters' art, and pictures.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "app/photos/imaging/Imaging.h"
#include "platform/foundation/Sandbox.h"
#include "platform/graphics/GraphicsSettings.h"
#include "platform/testing/TestSupport.h"

namespace photos::testing {

// Points both resource lookups (by name and by path) at a folder.
inline void useResources(const std::string& dir) {
  platform::Sandbox::setBundlePath(dir);
  platform::GraphicsSettings::setBundleDirectory(dir);
}

inline std::string artFolder() { return (platform::testing::sourceDir() / "resources").string(); }

// 256 × 1 opaque pixels (i, 255 − i, 7i mod 256), as tools/expected_tables.py has them.
inline ImagePtr rampPicture() {
  platform::Data px(256 * 4);
  for (int i = 0; i < 256; ++i) {
    px[4 * i] = static_cast<uint8_t>(i);
    px[4 * i + 1] = static_cast<uint8_t>(255 - i);
    px[4 * i + 2] = static_cast<uint8_t>((7 * i) % 256);
    px[4 * i + 3] = 255;
  }
  return platform::Image::imageWithPixels(256, 1, std::move(px));
}

// A w × h opaque scene: a diagonal colour gradient with a dark disc and a light square.
inline ImagePtr scenePicture(int w, int h) {
  platform::Data px(static_cast<size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = &px[(static_cast<size_t>(y) * w + x) * 4];
      int r = 40 + 180 * x / w, g = 60 + 150 * y / h, b = 200 - 120 * (x + y) / (w + h);
      const int dx = x - w / 3, dy = y - h / 2;
      if (dx * dx + dy * dy < (h / 5) * (h / 5)) r = g = b = 30;
      if (x > 2 * w / 3 && x < 2 * w / 3 + w / 8 && y > h / 5 && y < h / 5 + h / 6) r = g = b = 235;
      p[0] = static_cast<uint8_t>(r);
      p[1] = static_cast<uint8_t>(g);
      p[2] = static_cast<uint8_t>(b);
      p[3] = 255;
    }
  return platform::Image::imageWithPixels(w, h, std::move(px));
}

inline int maxDifference(const platform::Data& a, const platform::Data& b) {
  if (a.size() != b.size()) return 999;
  int worst = 0;
  for (size_t i = 0; i < a.size(); ++i) worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
  return worst;
}

}  // namespace photos::testing
