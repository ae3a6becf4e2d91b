#pragma once
// PNG reading and writing over libpng (internal to the graphics layer; libpng's headers stay in
// PngCodec.cpp).

#include <cstdint>
#include <optional>
#include <string>

#include "platform/foundation/Data.h"
#include "platform/graphics/DecodeBudget.h"

namespace platform {

class PngCodec {
 public:
  // Decodes into straight (not premultiplied) RGBA, 8 bits a sample, rows packed. A picture of
  // more than `maxPixels` pixels is refused before its pixels are allocated. Which channels a
  // picture has follows its colour type: an alpha channel, or a tRNS chunk on a palette or RGB
  // picture, gives alpha; a grey picture's tRNS is not used. 16-bit samples are rounded to 8 bits
  // as they are read.
  //
  // What the decode holds (heldBytes) is known from the header: a picture that would hold more
  // than `maxHeldBytes` is refused, and otherwise that much is taken from `share` before the
  // pixels are allocated. Chunks the decode does not use (text, profiles, unknown chunks) are
  // skipped unread, and reading stops after the last row: nothing is inflated but the rows.
  static bool decode(ByteView data, int64_t maxPixels, int& width, int& height, Data& rgba, std::string& error,
                     int64_t maxHeldBytes = INT64_MAX, DecodeBudget::Share* share = nullptr);
  // The most a decode of a width × height picture holds: its RGBA pixels and libpng's row buffers.
  static int64_t heldBytes(int64_t width, int64_t height);
  // An ancillary chunk's bytes libpng keeps at most (a larger one is dropped).
  static constexpr size_t kMaxChunkBytes = 1024 * 1024;
  // Ancillary chunks libpng may keep at all (none is kept: the decode skips those it does not use).
  static constexpr uint32_t kMaxKeptChunks = 8;
  // Encodes straight RGBA (8 bits a sample, rows packed) as an 8-bit RGBA PNG, tuned for speed.
  static std::optional<Data> encode(const uint8_t* rgba, int width, int height);
};

}  // namespace platform
