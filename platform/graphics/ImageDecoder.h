#pragma once
// Decoding of image files into premultiplied RGBA frames (internal; libjpeg-turbo for JPEG, libpng
// for PNG, libwebp for WebP, giflib for GIF). Only these four formats are accepted.
//
// Every decode is bounded before memory or time is spent on it: the picture's size is read from
// its header and a picture of more than kMaxPixels is refused; a still picture decodes its first
// frame only; an animation keeps the frames that fit in kMaxAnimationBytes (and at most kMaxFrames)
// and leaves the rest unread.
//
// The bound counts what a decode holds while it runs, not only the frames it hands out: a GIF's
// working canvas and the area it keeps to restore, a 16-bit PNG's rows, libjpeg's whole-picture
// coefficients, the prefix codes a lossless WebP names. A PNG's text and other chunks the decode
// does not use are skipped unread. One decode holds at most kMaxHeldBytes besides the codecs' small fixed buffers
// (a JPEG of several scans whose coefficients alone leave no room within it, kMaxCoefficientDecodeBytes);
// what would hold more is decoded at a smaller scale (JPEG, by eighths), cut (an animation) or
// refused, decided from the header before the memory is spent. Decodes side by side share the
// process-wide DecodeBudget: a decode waits for its turn rather than fail.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Data.h"

namespace platform {

struct DecodedFrame {
  Data pixels;            // width × height × 4, premultiplied, rows packed
  double delay = 0;       // seconds as stored (GIF), not clamped
  bool reserved = false;  // `pixels` came from FrameReserve
};

struct DecodedImage {
  std::string type;  // "public.jpeg", "public.png", "com.compuserve.gif", "org.webmproject.webp"
  int width = 0, height = 0;
  int exifOrientation = 1;
  std::vector<DecodedFrame> frames;
  bool cut = false;  // frames of an animation were dropped to stay within the bounds
};

class ImageDecoder {
 public:
  // The decoded bytes an animation's frames may take together (each frame counts its whole
  // canvas, or its own pixels when they are more).
  static constexpr int64_t kMaxAnimationBytes = 64LL * 1024 * 1024;
  // Largest picture decoded, in pixels: one picture alone fills the budget of an animation (a
  // 12-megapixel camera photo fits).
  static constexpr int64_t kMaxPixels = kMaxAnimationBytes / 4;
  // Most frames an animation keeps.
  static constexpr size_t kMaxFrames = 300;
  // A codec's own buffers a decode may hold beside its frames (rows, a GIF's line of codes, a
  // lossless WebP's prefix codes). A progressive JPEG's coefficients take this and part of the
  // frames' share: a 12-megapixel photo whose colour is kept at full size (about 70 MiB of
  // coefficients) decodes at half its size.
  static constexpr int64_t kMaxWorkingBytes = 24LL * 1024 * 1024;
  // The most one decode holds: its frames and its codec's buffers.
  static constexpr int64_t kMaxHeldBytes = kMaxAnimationBytes + kMaxWorkingBytes;
  // A JPEG of several scans holds its whole-picture coefficients whatever the scale it is decoded
  // at: for the largest picture with its colour at full size (4:4:4) that is 96 MiB, more than
  // kMaxHeldBytes alone. Such a picture, for which no scale fits kMaxHeldBytes, is decoded at the
  // largest scale whose pixels fit beside its coefficients within kMaxCoefficientDecodeBytes.
  static constexpr int64_t kMaxCoefficientBytes = kMaxPixels * 3 * 2;
  static constexpr int64_t kMaxCoefficientDecodeBytes = kMaxCoefficientBytes + 8LL * 1024 * 1024;
  // The most any one decode holds.
  static constexpr int64_t kMaxDecodeBytes = kMaxCoefficientDecodeBytes;
  static_assert(kMaxDecodeBytes >= kMaxHeldBytes);

  struct PixelSize {
    int64_t width = 0, height = 0;
  };

  // The type of the data by its signature; empty when it is none of the four formats.
  static std::string sniffType(ByteView data);
  // The pixel size a JPEG, PNG, GIF or WebP file declares in its header fields; nothing for
  // anything else or a header that is cut short. Nothing is decoded. A JPEG's markers are read as
  // libjpeg reads them: stray bytes before a marker are skipped.
  static std::optional<PixelSize> declaredSize(ByteView data);
  // Every frame within the bounds. False with a reason in `error` for data that is not a
  // well-formed picture of a known format, or that declares more than kMaxPixels.
  static bool decode(ByteView data, DecodedImage& out, std::string& error);
  // The first frame only (a still picture); the rest of an animation is not read.
  static bool decodeFirstFrame(ByteView data, DecodedImage& out, std::string& error);
  // The same as decode() within a smaller budget of decoded bytes: an animation whose next frame
  // would pass `maxDecodedBytes` keeps the frames before it (at least the first, which alone may
  // pass it) and sets `cut`.
  static bool decode(ByteView data, DecodedImage& out, std::string& error, int64_t maxDecodedBytes, bool& cut);

 private:
  static bool decodeWithin(ByteView data, DecodedImage& out, std::string& error, int64_t maxDecodedBytes,
                           bool firstFrameOnly);
};

}  // namespace platform
