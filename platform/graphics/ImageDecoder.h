#pragma once
// Decoding of image files into premultiplied RGBA frames (internal; libjpeg-turbo for JPEG, libpng
// for PNG, libwebp for WebP, giflib for GIF). Only these four formats are accepted.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/foundation/Data.h"

namespace platform {

struct DecodedFrame {
  Data pixels;       // width × height × 4, premultiplied, rows packed
  double delay = 0;  // seconds as stored (GIF), not clamped
};

struct DecodedImage {
  std::string type;  // "public.jpeg", "public.png", "com.compuserve.gif", "org.webmproject.webp"
  int width = 0, height = 0;
  int exifOrientation = 1;
  std::vector<DecodedFrame> frames;
};

class ImageDecoder {
 public:
  // Largest picture accepted, in pixels, and largest total of decoded frames, in bytes.
  static constexpr int64_t kMaxPixels = 50LL * 1000 * 1000;
  static constexpr int64_t kMaxDecodedBytes = 512LL * 1024 * 1024;

  // The type of the data by its signature; empty when it is none of the four formats.
  static std::string sniffType(ByteView data);
  // False with a reason in `error` for data that is not a well-formed picture of a known format.
  static bool decode(ByteView data, DecodedImage& out, std::string& error);
  // The same within a smaller bound of decoded frames: an animation whose next frame would pass
  // `maxDecodedBytes` keeps the frames before it (at least the first, which alone may pass it) and
  // sets `cut`.
  static bool decode(ByteView data, DecodedImage& out, std::string& error, int64_t maxDecodedBytes, bool& cut);

 private:
  static bool decodeWithin(ByteView data, DecodedImage& out, std::string& error, int64_t maxDecodedBytes, bool* cut);
};

}  // namespace platform
