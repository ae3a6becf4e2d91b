// The shared image cache: one picture a key, replaced and removed, and emptied by memory pressure
// and by logout so that one couple's pictures never show for the next account.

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

}  // namespace
