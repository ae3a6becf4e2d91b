// The shared image cache: one picture a key, replaced and removed, and emptied by memory pressure
// and by logout so that one couple's pictures never show for the next account; a bound in bytes
// that drops the least recently used pictures.

#include <gtest/gtest.h>

#include "app/photos/album/THImageCache.h"
#include "app/photos/capturetests/CaptureTestSupport.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Application.h"

namespace {

TEST(ImageCacheTest, KeysReplacementAndWhatEmptiesIt) {
  auto cache = THImageCache::sharedCache();
  EXPECT_EQ(cache, THImageCache::sharedCache());
  auto a = capturetest::solid(2, 2, 1, 1, 1), b = capturetest::solid(2, 2, 2, 2, 2);
  cache->addImageIntoCache(a, "http://p.invalid/1/800");
  cache->addImageIntoCache(a, "12345");  // a photo id: its 75 × 75 thumbnail
  EXPECT_EQ(cache->imageFromCacheUseUrl("http://p.invalid/1/800"), a);
  cache->addImageIntoCache(b, "http://p.invalid/1/800");
  EXPECT_EQ(cache->imageFromCacheUseUrl("http://p.invalid/1/800"), b);
  EXPECT_FALSE(cache->imageFromCacheUseUrl("http://p.invalid/2/800"));
  cache->addImageIntoCache(nullptr, "12345");
  EXPECT_FALSE(cache->imageFromCacheUseUrl("12345"));
  EXPECT_EQ(cache->count(), 1u);

  for (const char* emptiedBy :
       {platform::Application::kDidReceiveMemoryWarningNotification, "SNSLoginServiceLogoutNotification"}) {
    SCOPED_TRACE(emptiedBy);
    cache->addImageIntoCache(a, "k");
    platform::NotificationCenter::defaultCenter().postNotificationName(emptiedBy);
    EXPECT_EQ(cache->count(), 0u);
  }
}

TEST(ImageCacheTest, ABoundInBytesDropsTheLeastRecentlyUsedFirst) {
  auto cache = std::make_shared<THImageCache>();
  const auto thumb = [](uint8_t shade) { return capturetest::solid(10, 10, shade, shade, shade); };
  ASSERT_EQ(THImageCache::costOfImage(*thumb(1)), 400u);
  cache->setTotalCostLimit(1200);  // three thumbnails
  for (int i = 0; i < 3; ++i) cache->addImageIntoCache(thumb(static_cast<uint8_t>(i)), std::to_string(i));
  EXPECT_EQ(cache->totalCost(), 1200u);
  ASSERT_TRUE(cache->imageFromCacheUseUrl("0"));  // "0" is used again: "1" is now the oldest
  cache->addImageIntoCache(thumb(3), "3");
  EXPECT_EQ(cache->count(), 3u);
  EXPECT_FALSE(cache->imageFromCacheUseUrl("1"));
  for (const char* kept : {"0", "2", "3"}) EXPECT_TRUE(cache->imageFromCacheUseUrl(kept)) << kept;
  // Replacing a picture counts its new size only; one larger than the bound is not kept.
  cache->addImageIntoCache(capturetest::solid(10, 20, 1, 1, 1), "0");
  EXPECT_LE(cache->totalCost(), 1200u);
  EXPECT_TRUE(cache->imageFromCacheUseUrl("0"));
  cache->addImageIntoCache(capturetest::solid(40, 40, 1, 1, 1), "big");
  EXPECT_FALSE(cache->imageFromCacheUseUrl("big"));
  EXPECT_TRUE(cache->imageFromCacheUseUrl("0"));
  // A long scroll of thumbnails never holds more than the bound.
  for (int i = 0; i < 200; ++i) cache->addImageIntoCache(thumb(static_cast<uint8_t>(i)), "scroll" + std::to_string(i));
  EXPECT_LE(cache->totalCost(), 1200u);
  EXPECT_EQ(cache->count(), 3u);
  EXPECT_TRUE(cache->imageFromCacheUseUrl("scroll199"));
  EXPECT_EQ(THImageCache::sharedCache()->totalCostLimit(), THImageCache::kDefaultTotalCostLimit);
}

}  // namespace
