#pragma once
// Resampling of premultiplied RGBA pixels (internal; OpenCV underneath).

#include <cstddef>
#include <cstdint>

#include "platform/foundation/Data.h"

namespace platform {

class ImageScaler {
 public:
  // The w × h picture (rows `stride` bytes apart) resampled to nw × nh, rows packed. High quality
  // averages areas when reducing and uses bicubic interpolation when enlarging; otherwise bilinear.
  static Data resize(const uint8_t* pixels, int w, int h, size_t stride, int nw, int nh, bool highQuality);
};

}  // namespace platform
