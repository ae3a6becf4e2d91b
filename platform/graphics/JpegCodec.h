#pragma once
// JPEG reading and writing over libjpeg-turbo (internal to the graphics layer; its headers stay in
// JpegCodec.cpp).

#include <cstdint>
#include <optional>
#include <string>

#include "platform/foundation/Data.h"
#include "platform/graphics/DecodeBudget.h"

namespace platform {

class JpegCodec {
 public:
  // Most scans a progressive picture may have: each scan walks the whole picture again, so a small
  // file of many scans would cost unbounded time.
  static constexpr int kMaxScans = 500;
  // Most blocks all the scans together may walk, as a multiple of the picture's own blocks: an
  // encoder's progressive picture walks each block about five times; a file that repeats its
  // costliest scan hundreds of times, within the scan count, is refused here.
  static constexpr int64_t kMaxScanBlocksPerBlock = 12;

  // Decodes into RGBA (alpha 255), rows packed. A picture of more than `maxPixels` pixels is
  // refused before its pixels are allocated. Grey pictures are spread to the three colours; CMYK
  // (four-component) pictures are turned into RGB as stored, without Adobe's inversion.
  //
  // What the decode holds is worked out from the header before libjpeg allocates it: the pixels,
  // libjpeg's row buffers and, for a picture of several scans (progressive, or one component a
  // scan), its whole-picture buffer of coefficients (two bytes a sample). A picture that would
  // hold more than `maxHeldBytes` is decoded at the largest scale in eighths that fits (`width`
  // and `height` are then the scaled size); when none does because the coefficients alone take
  // (nearly) all of it, at the largest scale that fits `maxCoefficientHeldBytes` (when larger); else
  // it is refused. The bytes are taken from `share` before libjpeg spends them, and libjpeg is held
  // to them.
  static bool decode(ByteView data, int64_t maxPixels, int& width, int& height, Data& rgba, std::string& error,
                     int64_t maxHeldBytes = INT64_MAX, DecodeBudget::Share* share = nullptr,
                     int64_t maxCoefficientHeldBytes = 0);
  // Encodes the colour of RGBA pixels (the fourth byte is ignored) as a baseline JPEG at a quality
  // of 0-100.
  static std::optional<Data> encode(const uint8_t* rgbx, int width, int height, int quality);
};

}  // namespace platform
