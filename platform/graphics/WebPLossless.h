#pragma once
// What libwebp holds to decode a lossless stream, read from the stream before it is decoded
// (internal to the graphics layer).
//
// A lossless stream names, through its entropy image, how many groups of prefix codes its pixels
// use (up to 65,536, one for every 4 x 4 block), and libwebp builds the tables of every group
// before the first pixel. Their number is read here: the transforms' images are walked, the
// entropy image's codes are read, and the largest group named is kept. Nothing is allocated in
// proportion to what the stream declares beyond the entropy image itself (at most a sixteenth of
// the pixels).

#include <cstdint>
#include <optional>

#include "platform/foundation/Data.h"

namespace platform {

class WebPLossless {
 public:
  struct Layout {
    int width = 0, height = 0;  // of the stream (a lossless chunk's header, or as given)
    int64_t groups = 1;         // prefix-code groups libwebp builds tables for
    int colorCacheBits = 0;
    // What libwebp holds beside the decoded pixels and its row caches: the tables of every group,
    // the entropy image and the transforms' images.
    int64_t heldBytes = 0;
  };

  // The layout of a lossless image stream: a lossless chunk's payload (`withHeader`: its
  // signature and size come first), or the headerless stream of a `width` x `height` alpha plane.
  // Nothing for a stream that ends or breaks before its pixels' codes, or of more pixels than the
  // decoder takes.
  static std::optional<Layout> readLayout(ByteView stream, bool withHeader, int width = 0, int height = 0);

  // The stream's layout within a WebP file: its lossless chunk, or the alpha plane of a lossy
  // picture when that plane is compressed losslessly. Nothing when the file has neither (a lossy
  // picture without a compressed alpha plane holds no prefix codes).
  static std::optional<Layout> readFileLayout(ByteView file, bool& malformed);
};

}  // namespace platform
