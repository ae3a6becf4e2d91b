/*
 * Keeps decoded pictures in memory under a byte budget with least-recently-used eviction, plus a
 * bounded set of refused addresses. images_ maps each key to its picture, its cost and an iterator
 * into uses_, the use order. Every key in uses_ has an entry in images_ and the other way round,
 * and totalCost_ is the sum of the entries' costs. Each public method takes mutex_, and the
 * *Locked helpers expect it to be held.
 */
#include "app/photos/album/THImageCache.h"

#include <algorithm>
#include <iterator>

#include "platform/foundation/Immortal.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Application.h"

namespace {
constexpr const char* kImageCacheLogoutNotification = "SNSLoginServiceLogoutNotification";
platform::Immortal<std::mutex> imageCacheLock;
platform::Immortal<std::shared_ptr<THImageCache>> imageCacheInstance;
}  // namespace

std::shared_ptr<THImageCache> THImageCache::sharedCache() {
  // The instance is made on first use under the lock; after resetForTesting the next call makes a
  // new one, while holders of the old one keep it.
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
  memoryWarning_ =
      center.addObserverForName(platform::Application::kDidReceiveMemoryWarningNotification, platform::Value(),
                                [this](const platform::Notification&) { removeAllObjects(); });
  logout_ = center.addObserverForName(kImageCacheLogoutNotification, platform::Value(),
                                      [this](const platform::Notification&) { removeAllObjects(); });
}

size_t THImageCache::costOfImage(const platform::Image& image) {
  auto pixels = [](const platform::Image& i) {
    // Each pixel costs 4 bytes, and negative sizes count as 0. For three 100 × 100 frames the
    // frames sum to 120,000 bytes and the image itself to 40,000, so the cost is 120,000.
    return static_cast<size_t>(std::max(0, i.pixelWidth())) * static_cast<size_t>(std::max(0, i.pixelHeight())) * 4;
  };
  if (image.images().empty()) return pixels(image);
  size_t cost = 0;
  for (const auto& frame : image.images()) {
    if (frame) cost += pixels(*frame);
  }
  return std::max(cost, pixels(image));
}

void THImageCache::addImageIntoCache(const std::shared_ptr<platform::Image>& image, const std::string& key) {
  std::lock_guard lock(mutex_);
  // The old entry goes first so its cost is not counted twice; a picture too costly to keep then
  // leaves the key empty rather than holding the old one.
  if (auto it = images_.find(key); it != images_.end()) eraseLocked(it);
  if (!image) return;
  refused_.erase(key);
  const size_t cost = costOfImage(*image);
  if (cost > totalCostLimit_) return;
  // The newest key goes to the back, the most recent end; the entry keeps its list iterator so
  // erase and touch need no search.
  uses_.push_back(key);
  images_.emplace(key, Entry{image, cost, std::prev(uses_.end())});
  totalCost_ += cost;
  evictLocked();
}

std::shared_ptr<platform::Image> THImageCache::imageFromCacheUseUrl(const std::string& key) {
  std::lock_guard lock(mutex_);
  auto it = images_.find(key);
  if (it == images_.end()) return nullptr;
  // splice moves the node without invalidating the iterator held in Entry::use.
  uses_.splice(uses_.end(), uses_, it->second.use);
  return it->second.image;
}

void THImageCache::markRefused(const std::string& key) {
  std::lock_guard lock(mutex_);
  // Noting a key that is already noted does not move it in the order of notes.
  if (!refused_.insert(key).second) return;
  refusedOrder_.push_back(key);
  while (refusedOrder_.size() > kMaxRefused) {
    refused_.erase(refusedOrder_.front());
    refusedOrder_.pop_front();
  }
}

bool THImageCache::isRefused(const std::string& key) const {
  std::lock_guard lock(mutex_);
  return refused_.contains(key);
}

void THImageCache::removeAllObjects() {
  std::lock_guard lock(mutex_);
  images_.clear();
  uses_.clear();
  totalCost_ = 0;
  refused_.clear();
  refusedOrder_.clear();
}

size_t THImageCache::count() const {
  std::lock_guard lock(mutex_);
  return images_.size();
}

size_t THImageCache::totalCost() const {
  std::lock_guard lock(mutex_);
  return totalCost_;
}

size_t THImageCache::totalCostLimit() const {
  std::lock_guard lock(mutex_);
  return totalCostLimit_;
}

void THImageCache::setTotalCostLimit(size_t bytes) {
  std::lock_guard lock(mutex_);
  totalCostLimit_ = bytes;
  evictLocked();
}

void THImageCache::eraseLocked(std::unordered_map<std::string, Entry>::iterator it) {
  totalCost_ -= it->second.cost;
  uses_.erase(it->second.use);
  images_.erase(it);
}

// Every key in uses_ has a map entry, so find never returns end here; a limit of 0 empties the
// cache.
void THImageCache::evictLocked() {
  while (totalCost_ > totalCostLimit_ && !uses_.empty()) eraseLocked(images_.find(uses_.front()));
}
