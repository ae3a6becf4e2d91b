#pragma once
// A picture with detail down to single pixels, for drawings that reduce it: opaque, a gradient
// with a little noise, a white column every 5 pixels and a black row every 7. Averages taken over
// a grid that does not follow the picture's own come out visibly different from the right ones.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <utility>

#include "platform/foundation/Data.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/Image.h"

namespace platform::testing_pictures {

inline std::shared_ptr<platform::Image> finePicture(int width, int height) {
  platform::Data pixels(static_cast<size_t>(width) * height * 4);
  uint32_t noise = 12345;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      uint8_t* p = pixels.data() + (static_cast<size_t>(y) * width + x) * 4;
      noise = noise * 1103515245u + 12345u;
      const int jitter = static_cast<int>((noise >> 16) % 41) - 20;
      int r = x * 255 / width + jitter, g = y * 255 / height - jitter, b = 128 + jitter;
      if (x % 5 == 0) r = g = b = 255;
      if (y % 7 == 0) r = g = b = 0;
      p[0] = static_cast<uint8_t>(std::clamp(r, 0, 255));
      p[1] = static_cast<uint8_t>(std::clamp(g, 0, 255));
      p[2] = static_cast<uint8_t>(std::clamp(b, 0, 255));
      p[3] = 255;
    }
  }
  return platform::Image::imageWithPixels(width, height, std::move(pixels));
}

// The largest difference between two pixels in any channel.
inline int channelDifference(platform::GraphicsContext::Pixel a, platform::GraphicsContext::Pixel b) {
  return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b), std::abs(a.a - b.a)});
}

}  // namespace platform::testing_pictures
