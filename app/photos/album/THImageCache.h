#pragma once
// THImageCache: the in-memory pictures shared by the album grid, the image previewer and the
// love-record image views, keyed by a picture's address (as shown by an image view) or by a
// shared-album photo id (its 75 × 75 thumbnail). Entries are added without a cost and leave when
// the platform reports memory pressure or the account logs out. Thread-safe.

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/foundation/NotificationCenter.h"

namespace platform {
class Image;
}

class THImageCache {
 public:
  // The cache's total cost limit; images are added at cost 0, so it never evicts.
  static constexpr size_t kTotalCostLimit = 100;

  static std::shared_ptr<THImageCache> sharedCache();
  static void resetForTesting();

  // Stores the picture under the key, replacing an earlier one; a null picture removes the key.
  void addImageIntoCache(const std::shared_ptr<platform::Image>& image, const std::string& key);
  // The picture under the key, or null.
  std::shared_ptr<platform::Image> imageFromCacheUseUrl(const std::string& key) const;
  // What memory pressure does: every entry goes.
  void removeAllObjects();
  size_t count() const;

  THImageCache();

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::shared_ptr<platform::Image>> images_;
  platform::NotificationCenter::ObserverToken memoryWarning_;
  platform::NotificationCenter::ObserverToken logout_;
};
