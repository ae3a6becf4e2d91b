#pragma once
// Reads the orientation tag of a JPEG file's EXIF block (internal to the decoders).

#include <optional>

#include "platform/foundation/Data.h"

namespace platform {

class ExifReader {
 public:
  // The EXIF orientation value (1..8) of a JPEG file; absent when there is none or the block is
  // malformed.
  static std::optional<int> jpegOrientation(ByteView jpeg);
  // The orientation value of a TIFF structure (the body of an EXIF block after "Exif\0\0").
  static std::optional<int> tiffOrientation(ByteView tiff);
};

}  // namespace platform
