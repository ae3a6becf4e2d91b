#pragma once
// THPictureBounds: the chat's bound on pictures it decodes from outside (the partner's pictures
// and thumbnails, poke pictures, big emoji, favourites, portraits), on top of the decoder's own
// (ImageSource::kMaxPixels, an animation's frame budget). The picture's pixel size is read from
// its file header by the decoder's own reader before anything is decoded; a picture of more
// pixels than the photos' filter bound (FilterSettings::maxFilterPixels) is refused, so the row
// keeps its placeholder. Pictures
// decoded for an address are kept (a small cache of the newest, per account, checked against a
// digest of the bytes), so a list that reloads its rows does not decode its pictures again. Main
// thread only.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Data.h"

namespace platform {
class Image;
}

class THPictureBounds {
 public:
  struct PixelSize {
    int64_t width = 0, height = 0;
  };

  // The most pixels a picture from outside may have to be decoded.
  static int64_t maxPixels();
  // The pixel size a JPEG, PNG, GIF or WebP file declares in its header; nothing for anything else
  // or a header that is cut short. Nothing is decoded.
  static std::optional<PixelSize> pixelSize(platform::ByteView data);
  // True when the file declares a size within maxPixels().
  static bool accepts(platform::ByteView data);
  // The picture decoded when its header is within the bound; null otherwise (or when it does not
  // decode).
  static std::shared_ptr<platform::Image> imageWithData(platform::ByteView data);
  // The same for the bytes of an address, kept decoded (or refused) for the next ask of that
  // address with the same bytes.
  static std::shared_ptr<platform::Image> imageWithUrl(const std::string& url, platform::ByteView data);

  // The decoded pictures kept at most, and their pixels at most.
  static constexpr size_t kMaxCachedImages = 64;
  static constexpr int64_t kMaxCachedPixels = 16'000'000;
  // Pictures decoded since the start (for the tests) and the cache dropped.
  static uint64_t decodeCount();
  static void clearCache();
};
