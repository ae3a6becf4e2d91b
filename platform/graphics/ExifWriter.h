#pragma once
// Writes the orientation tag into a JPEG file: an EXIF block holding only the orientation is put
// right after the start-of-image marker, in place of any EXIF block the file had.

#include <optional>

#include "platform/foundation/Data.h"

namespace platform {

class ExifWriter {
 public:
  // The JPEG with EXIF orientation `orientation` (1..8); absent when the bytes are not a JPEG
  // whose segments can be walked up to the image data, or the orientation is out of range.
  static std::optional<Data> jpegWithOrientation(ByteView jpeg, int orientation);
};

}  // namespace platform
