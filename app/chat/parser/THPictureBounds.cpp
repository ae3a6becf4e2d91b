#include "app/chat/parser/THPictureBounds.h"

#include <list>

#include "SNSLib/Foundation/SLConsole.h"
#include "app/photos/imaging/Imaging.h"
#include "app/shell/THAccount.h"
#include "platform/foundation/Digest.h"
#include "platform/foundation/Immortal.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/ImageDecoder.h"

namespace {

struct PictureBoundsEntry {
  std::string key;
  platform::Data digest;  // SHA-256 of the bytes the picture was decoded from
  std::shared_ptr<platform::Image> image;  // null: the bytes were refused
};

struct PictureBoundsCache {
  std::list<PictureBoundsEntry> entries;  // newest first
  int64_t pixels = 0;
  uint64_t decodes = 0;
};

platform::Immortal<PictureBoundsCache> gPictureBoundsCache;

int64_t pictureBoundsPixels(const std::shared_ptr<platform::Image>& image) {
  return image ? int64_t{image->pixelWidth()} * image->pixelHeight() : 0;
}

}  // namespace

int64_t THPictureBounds::maxPixels() {
  return photos::FilterSettings::maxFilterPixels();
}

std::optional<THPictureBounds::PixelSize> THPictureBounds::pixelSize(platform::ByteView data) {
  const auto size = platform::ImageDecoder::declaredSize(data);
  if (!size) return std::nullopt;
  return PixelSize{size->width, size->height};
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
    cache.pixels -= pictureBoundsPixels(it->image);
    cache.entries.erase(it);
    break;
  }
  // A refusal is kept too: the same bytes are not decoded again to be refused again.
  auto image = imageWithData(data);
  if (pictureBoundsPixels(image) > kMaxCachedPixels) return image;
  cache.entries.push_front({key, std::move(digest), image});
  cache.pixels += pictureBoundsPixels(image);
  while (cache.entries.size() > kMaxCachedImages || cache.pixels > kMaxCachedPixels) {
    cache.pixels -= pictureBoundsPixels(cache.entries.back().image);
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
