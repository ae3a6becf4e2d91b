#include "app/photos/album/THImageCache.h"

#include "platform/foundation/Immortal.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Application.h"

namespace {
constexpr const char* kImageCacheLogoutNotification = "SNSLoginServiceLogoutNotification";
platform::Immortal<std::mutex> imageCacheLock;
platform::Immortal<std::shared_ptr<THImageCache>> imageCacheInstance;
}  // namespace

std::shared_ptr<THImageCache> THImageCache::sharedCache() {
  std::lock_guard lock(*imageCacheLock);
  if (!*imageCacheInstance) *imageCacheInstance = std::make_shared<THImageCache>();
  return *imageCacheInstance;
}

void THImageCache::resetForTesting() {
  std::lock_guard lock(*imageCacheLock);
  imageCacheInstance->reset();
}

THImageCache::THImageCache() {
  auto& center = platform::NotificationCenter::defaultCenter();
  // The platform empties such caches under memory pressure; pictures of one couple are not shown
  // to the next account either.
  memoryWarning_ = center.addObserverForName(platform::Application::kDidReceiveMemoryWarningNotification,
                                             platform::Value(),
                                             [this](const platform::Notification&) { removeAllObjects(); });
  logout_ = center.addObserverForName(kImageCacheLogoutNotification, platform::Value(),
                                      [this](const platform::Notification&) { removeAllObjects(); });
}

void THImageCache::addImageIntoCache(const std::shared_ptr<platform::Image>& image, const std::string& key) {
  std::lock_guard lock(mutex_);
  if (image) {
    images_[key] = image;
  } else {
    images_.erase(key);
  }
}

std::shared_ptr<platform::Image> THImageCache::imageFromCacheUseUrl(const std::string& key) const {
  std::lock_guard lock(mutex_);
  auto it = images_.find(key);
  return it == images_.end() ? nullptr : it->second;
}

void THImageCache::removeAllObjects() {
  std::lock_guard lock(mutex_);
  images_.clear();
}

size_t THImageCache::count() const {
  std::lock_guard lock(mutex_);
  return images_.size();
}
