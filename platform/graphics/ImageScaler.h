#pragma once
// Resampling of premultiplied RGBA pixels (OpenCV underneath).

#include <cstddef>
#include <cstdint>

#include "platform/foundation/Data.h"

namespace platform {

class ImageScaler {
 public:
  // The w × h picture (rows `stride` bytes apart) resampled to nw × nh, rows packed. High quality
  // averages areas when reducing and uses bicubic interpolation when enlarging; otherwise bilinear.
  // Working memory follows the result, not the source's sides (a very wide or tall picture is
  // averaged row by row here rather than through OpenCV's tables of every source column and row).
  static Data resize(const uint8_t* pixels, int w, int h, size_t stride, int nw, int nh, bool highQuality);
  // The same into `out` (nw × nh × 4 bytes, rows packed).
  static void resizeInto(const uint8_t* pixels, int w, int h, size_t stride, uint8_t* out, int nw, int nh,
                         bool highQuality);
};

}  // namespace platform
