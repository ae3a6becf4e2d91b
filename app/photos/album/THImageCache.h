#pragma once
// THImageCache: the in-memory pictures shared by the album grid, the image previewer and the
// love-record image views, keyed by a picture's address (as shown by an image view) or by a
// shared-album photo id (its 75 × 75 thumbnail). The cache holds at most totalCostLimit() bytes of
// decoded pixels: each picture costs its pixel bytes (every frame of an animated one), and adding
// past the limit drops the least recently used pictures first (a read counts as a use). A picture
// larger than the whole limit is not kept. The cache also notes the addresses whose bytes came and
// were refused (no picture the decoder reads within its bounds), so views show their failed state
// instead of fetching those bytes again. Everything also leaves when the platform reports memory
// pressure or the account logs out. Thread-safe.

#include <cstddef>
#include <deque>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "platform/foundation/NotificationCenter.h"

namespace platform {
class Image;
}

class THImageCache {
 public:
  // The bytes of decoded pixels held at most: some 400 thumbnails of the album grid.
  static constexpr size_t kDefaultTotalCostLimit = 32u << 20;

  static std::shared_ptr<THImageCache> sharedCache();
  static void resetForTesting();

  // Stores the picture under the key, replacing an earlier one; a null picture removes the key.
  void addImageIntoCache(const std::shared_ptr<platform::Image>& image, const std::string& key);
  // The picture under the key, or null.
  std::shared_ptr<platform::Image> imageFromCacheUseUrl(const std::string& key);
  // The refused addresses noted at most (the oldest note goes first).
  static constexpr size_t kMaxRefused = 1024;
  // Notes that the bytes of the address were refused; a picture stored under it later clears it.
  void markRefused(const std::string& key);
  bool isRefused(const std::string& key) const;
  // What memory pressure does: every entry goes, and every refusal noted.
  void removeAllObjects();
  size_t count() const;
  // The bytes held, and the bound (lowering it drops pictures at once).
  size_t totalCost() const;
  size_t totalCostLimit() const;
  void setTotalCostLimit(size_t bytes);
  // What a picture costs: 4 bytes a pixel, every frame.
  static size_t costOfImage(const platform::Image& image);

  THImageCache();

 private:
  struct Entry {
    std::shared_ptr<platform::Image> image;
    size_t cost = 0;
    std::list<std::string>::iterator use;
  };
  void evictLocked();
  void eraseLocked(std::unordered_map<std::string, Entry>::iterator it);

  mutable std::mutex mutex_;
  // Keys by use, the least recently used first.
  std::list<std::string> uses_;
  std::unordered_map<std::string, Entry> images_;
  std::unordered_set<std::string> refused_;
  std::deque<std::string> refusedOrder_;
  size_t totalCost_ = 0;
  size_t totalCostLimit_ = kDefaultTotalCostLimit;
  platform::NotificationCenter::ObserverToken memoryWarning_;
  platform::NotificationCenter::ObserverToken logout_;
};
