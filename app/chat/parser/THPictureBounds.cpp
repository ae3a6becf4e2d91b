#include "app/chat/parser/THPictureBounds.h"

#include <cstring>
#include <list>

#include "SNSLib/Foundation/SLConsole.h"
#include "app/photos/imaging/Imaging.h"
#include "app/shell/THAccount.h"
#include "platform/foundation/Digest.h"
#include "platform/foundation/Immortal.h"
#include "platform/graphics/Image.h"

namespace {

uint32_t pictureBoundsBig16(const uint8_t* p) {
  return (uint32_t{p[0]} << 8) | p[1];
}
uint32_t pictureBoundsBig32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}
uint32_t pictureBoundsLittle16(const uint8_t* p) {
  return uint32_t{p[0]} | (uint32_t{p[1]} << 8);
}
uint32_t pictureBoundsLittle24(const uint8_t* p) {
  return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16);
}
uint32_t pictureBoundsLittle32(const uint8_t* p) {
  return pictureBoundsLittle24(p) | (uint32_t{p[3]} << 24);
}

std::optional<THPictureBounds::PixelSize> pictureBoundsJpeg(const uint8_t* p, size_t n) {
  size_t i = 2;
  while (i + 1 < n) {
    if (p[i] != 0xFF) return std::nullopt;
    const uint8_t marker = p[i + 1];
    if (marker == 0xFF) {  // fill byte
      ++i;
      continue;
    }
    i += 2;
    if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;  // no length
    if (marker == 0xD9 || marker == 0xDA) return std::nullopt;  // end, or scan data before any frame
    if (i + 2 > n) return std::nullopt;
    const size_t length = pictureBoundsBig16(p + i);
    if (length < 2) return std::nullopt;
    const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (frame) {
      if (length < 7 || i + 7 > n) return std::nullopt;
      return THPictureBounds::PixelSize{pictureBoundsBig16(p + i + 5), pictureBoundsBig16(p + i + 3)};
    }
    i += length;
  }
  return std::nullopt;
}

std::optional<THPictureBounds::PixelSize> pictureBoundsWebp(const uint8_t* p, size_t n) {
  if (n < 30) return std::nullopt;
  if (std::memcmp(p + 12, "VP8X", 4) == 0) {
    return THPictureBounds::PixelSize{int64_t{pictureBoundsLittle24(p + 24)} + 1,
                                      int64_t{pictureBoundsLittle24(p + 27)} + 1};
  }
  if (std::memcmp(p + 12, "VP8L", 4) == 0) {
    const uint32_t bits = pictureBoundsLittle32(p + 21);
    return THPictureBounds::PixelSize{int64_t{bits & 0x3FFF} + 1, int64_t{(bits >> 14) & 0x3FFF} + 1};
  }
  if (std::memcmp(p + 12, "VP8 ", 4) == 0) {
    return THPictureBounds::PixelSize{pictureBoundsLittle16(p + 26) & 0x3FFF, pictureBoundsLittle16(p + 28) & 0x3FFF};
  }
  return std::nullopt;
}

struct PictureBoundsEntry {
  std::string key;
  platform::Data digest;  // SHA-256 of the bytes the picture was decoded from
  std::shared_ptr<platform::Image> image;
};

struct PictureBoundsCache {
  std::list<PictureBoundsEntry> entries;  // newest first
  int64_t pixels = 0;
  uint64_t decodes = 0;
};

platform::Immortal<PictureBoundsCache> gPictureBoundsCache;

int64_t pictureBoundsPixels(const platform::Image& image) {
  return int64_t{image.pixelWidth()} * image.pixelHeight();
}

}  // namespace

int64_t THPictureBounds::maxPixels() {
  return photos::FilterSettings::maxFilterPixels();
}

std::optional<THPictureBounds::PixelSize> THPictureBounds::pixelSize(platform::ByteView data) {
  const uint8_t* p = data.data();
  const size_t n = data.size();
  if (!p) return std::nullopt;
  static constexpr uint8_t kPng[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  if (n >= 24 && std::memcmp(p, kPng, 8) == 0 && std::memcmp(p + 12, "IHDR", 4) == 0) {
    return PixelSize{pictureBoundsBig32(p + 16), pictureBoundsBig32(p + 20)};
  }
  if (n >= 10 && (std::memcmp(p, "GIF87a", 6) == 0 || std::memcmp(p, "GIF89a", 6) == 0)) {
    return PixelSize{pictureBoundsLittle16(p + 6), pictureBoundsLittle16(p + 8)};
  }
  if (n >= 12 && std::memcmp(p, "RIFF", 4) == 0 && std::memcmp(p + 8, "WEBP", 4) == 0) return pictureBoundsWebp(p, n);
  if (n >= 4 && p[0] == 0xFF && p[1] == 0xD8) return pictureBoundsJpeg(p, n);
  return std::nullopt;
}

bool THPictureBounds::accepts(platform::ByteView data) {
  const auto size = pixelSize(data);
  if (!size) return false;
  // Both sides are below 2^32: the product fits in 64 bits.
  if (size->width * size->height > maxPixels()) {
    SLConsole::sllog("picture of {}x{} pixels refused (more than {})", size->width, size->height, maxPixels());
    return false;
  }
  return true;
}

std::shared_ptr<platform::Image> THPictureBounds::imageWithData(platform::ByteView data) {
  if (!accepts(data)) return nullptr;
  ++gPictureBoundsCache->decodes;
  return platform::Image::imageWithData(data);
}

std::shared_ptr<platform::Image> THPictureBounds::imageWithUrl(const std::string& url, platform::ByteView data) {
  auto& cache = *gPictureBoundsCache;
  const std::string key = THAccount::uin().value_or("") + "\n" + url;
  // The bytes, not their count: a picture replaced by one of the same length is decoded again.
  platform::Data digest = platform::Digest::sha256(data);
  for (auto it = cache.entries.begin(); it != cache.entries.end(); ++it) {
    if (it->key != key) continue;
    if (it->digest == digest) {
      cache.entries.splice(cache.entries.begin(), cache.entries, it);
      return cache.entries.front().image;
    }
    cache.pixels -= pictureBoundsPixels(*it->image);
    cache.entries.erase(it);
    break;
  }
  auto image = imageWithData(data);
  if (!image || pictureBoundsPixels(*image) > kMaxCachedPixels) return image;
  cache.entries.push_front({key, std::move(digest), image});
  cache.pixels += pictureBoundsPixels(*image);
  while (cache.entries.size() > kMaxCachedImages || cache.pixels > kMaxCachedPixels) {
    cache.pixels -= pictureBoundsPixels(*cache.entries.back().image);
    cache.entries.pop_back();
  }
  return image;
}

uint64_t THPictureBounds::decodeCount() {
  return gPictureBoundsCache->decodes;
}

void THPictureBounds::clearCache() {
  gPictureBoundsCache->entries.clear();
  gPictureBoundsCache->pixels = 0;
}
