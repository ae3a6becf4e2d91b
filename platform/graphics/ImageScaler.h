#pragma once
// Resampling of premultiplied RGBA pixels (OpenCV underneath).

#include <cstddef>
#include <cstdint>

#include "platform/foundation/Data.h"
#include "platform/graphics/Rasterizer.h"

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
  // The cells `part` (within the nw × nh grid) of the w × h picture's area average over that grid
  // (nw <= w, nh <= h), rows packed: each cell is the average of the source pixels under it, the
  // same value whichever part it is reduced in, so that a part reduced alone is that part of the
  // whole. Working memory follows the part. Empty when the part is not within the grid.
  static Data reduceCells(const uint8_t* pixels, int w, int h, size_t stride, int nw, int nh, const PixelBounds& part);
};

}  // namespace platform
