#pragma once
// Pictures for the photos tests: a picture whose every pixel tells where it came from, and JPEG
// and PNG bytes of solid pictures.

#include <memory>

#include "platform/foundation/Data.h"
#include "platform/graphics/Image.h"

namespace capturetest {

// w × h opaque pixels, red = x × 255 / (w − 1), green = y × 255 / (h − 1), blue 60.
inline std::shared_ptr<platform::Image> gradient(int w, int h, double scale = 1,
                                                 platform::ImageOrientation o = platform::ImageOrientation::Up) {
  platform::Data px(static_cast<size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      uint8_t* p = &px[(static_cast<size_t>(y) * w + x) * 4];
      p[0] = static_cast<uint8_t>(w > 1 ? x * 255 / (w - 1) : 0);
      p[1] = static_cast<uint8_t>(h > 1 ? y * 255 / (h - 1) : 0);
      p[2] = 60;
      p[3] = 255;
    }
  }
  return platform::Image::imageWithPixels(w, h, std::move(px), scale, o);
}

inline std::shared_ptr<platform::Image> solid(int w, int h, uint8_t r, uint8_t g, uint8_t b) {
  platform::Data px(static_cast<size_t>(w) * h * 4);
  for (size_t i = 0; i < px.size(); i += 4) {
    px[i] = r;
    px[i + 1] = g;
    px[i + 2] = b;
    px[i + 3] = 255;
  }
  return platform::Image::imageWithPixels(w, h, std::move(px));
}

inline platform::Data pngOf(const std::shared_ptr<platform::Image>& image) { return *image->pngData(); }

}  // namespace capturetest
