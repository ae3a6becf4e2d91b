#pragma once
// PNG reading and writing over libpng (internal to the graphics layer; libpng's headers stay in
// PngCodec.cpp).

#include <cstdint>
#include <optional>
#include <string>

#include "platform/foundation/Data.h"

namespace platform {

class PngCodec {
 public:
  // Decodes into straight (not premultiplied) RGBA, 8 bits a sample, rows packed. A picture of
  // more than `maxPixels` pixels is refused before its pixels are allocated. Which channels a
  // picture has follows its colour type: an alpha channel, or a tRNS chunk on a palette or RGB
  // picture, gives alpha; a grey picture's tRNS is not used. 16-bit samples are rounded to 8 bits.
  static bool decode(ByteView data, int64_t maxPixels, int& width, int& height, Data& rgba, std::string& error);
  // Encodes straight RGBA (8 bits a sample, rows packed) as an 8-bit RGBA PNG, tuned for speed.
  static std::optional<Data> encode(const uint8_t* rgba, int width, int height);
};

}  // namespace platform
