#pragma once
// A picture whose content shows where a resize or crop took it from: opaque, its left half grey
// (0x80) and its right half white, so the column where the halves meet is the picture's centre.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>

#include "platform/foundation/Data.h"
#include "platform/graphics/Image.h"

namespace platform::testing_pictures {

inline std::shared_ptr<platform::Image> halfGreyPicture(int width, int height) {
  platform::Data pixels(static_cast<size_t>(width) * height * 4, 0xFF);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width / 2; ++x) {
      uint8_t* p = pixels.data() + (static_cast<size_t>(y) * width + x) * 4;
      p[0] = p[1] = p[2] = 0x80;
    }
  }
  return platform::Image::imageWithPixels(width, height, std::move(pixels));
}

}  // namespace platform::testing_pictures
