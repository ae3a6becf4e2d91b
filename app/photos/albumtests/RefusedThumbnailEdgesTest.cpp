// The list thumbnails' refusal at its edges: bytes the view refuses before decoding them (an empty
// reply, a reply past the view's byte cap) are as final as bytes the decoder refuses, and a late
// refusal of the address a reused view showed before does not land on the picture it shows now.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>

#include "SNSLib/Resource/SLResourceManager.h"
#include "app/loverecords/views/THGetTouchImageView.h"
#include "app/photos/album/THImageCache.h"
#include "app/photos/albumtests/AlbumTestSupport.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/tests/OutsidePictures.h"

namespace {

class RefusedThumbnailEdgesTest : public albumtest::AlbumLoopbackTest {
 protected:
  // Waits for what another thread does, without running the main thread's tasks.
  static bool whileTheMainThreadWaits(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (!condition()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::yield();
    }
    return true;
  }
};

// Drawn again and again (as a grid row is), the thumbnail of a reply the view refuses without
// decoding it shows its failure each time and is downloaded once.
TEST_F(RefusedThumbnailEdgesTest, BytesRefusedBeforeDecodingAreNotFetchedAgain) {
  struct Case {
    const char* what;
    std::string path;
    platform::Data bytes;
  };
  const Case cases[] = {
      {"an empty reply", "/empty_200", platform::Data()},
      {"a reply past the byte cap", "/huge_200", platform::Data(THGetTouchImageView::kMaxPictureBytes + 1, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    resources.put(c.path, c.bytes, "image/png");
    auto recorder = std::make_shared<albumtest::LoadOverRecorder>();
    auto view = std::make_shared<THGetTouchImageView>(platform::Rect(0, 0, 75, 75));
    view->setDelegate(recorder);
    view->setTag(10001);
    view->setImgInfo(infoFor(resources.urlFor(c.path)));
    for (int draw = 1; draw <= 3; ++draw) {
      view->asynLoadImageDatawithHeight(75, 75);
      ASSERT_TRUE(waitFor([&] { return recorder->failures >= draw; })) << "draw " << draw;
      // Noted as refused from the download itself, not only from a later look at the disk.
      EXPECT_TRUE(THImageCache::sharedCache()->isRefused(resources.urlFor(c.path))) << "draw " << draw;
    }
    EXPECT_EQ(served(c.path), 1u);
    // After memory pressure the bytes on disk are refused again, not downloaded again.
    THImageCache::sharedCache()->removeAllObjects();
    view->asynLoadImageDatawithHeight(75, 75);
    ASSERT_TRUE(waitFor([&] { return recorder->failures >= 4; }));
    EXPECT_EQ(served(c.path), 1u);
  }
}

// A view reused for another address under the same tag (the grid reloaded with a new photo first):
// the refusal of the address it asked for before reaches neither its delegate nor its picture.
TEST_F(RefusedThumbnailEdgesTest, ALateRefusalOfTheEarlierAddressLeavesTheReusedViewAlone) {
  const std::string refusedUrl = resources.urlFor("/old_200");
  const std::string shownUrl = resources.urlFor("/new_200");
  // The earlier address's bytes are on disk (past the pixel cap), the new one's picture in memory.
  SLResourceManager::sharedManager()->cacheData(platform::outside::blackPng(5000, 5000), refusedUrl);
  auto shown = platform::Image::imageWithData(smallPng);
  ASSERT_NE(shown, nullptr);
  THImageCache::sharedCache()->addImageIntoCache(shown, shownUrl);

  auto recorder = std::make_shared<albumtest::LoadOverRecorder>();
  auto view = std::make_shared<THGetTouchImageView>(platform::Rect(0, 0, 75, 75));
  view->setDelegate(recorder);
  view->setTag(10001);
  view->setImgInfo(infoFor(refusedUrl));
  view->asynLoadImageDatawithHeight(75, 75);
  // The lookup refuses the bytes on its own queue; its answer waits for the main thread, which
  // does not run until the view is reused.
  ASSERT_TRUE(whileTheMainThreadWaits([&] { return THImageCache::sharedCache()->isRefused(refusedUrl); }));
  view->setImgInfo(infoFor(shownUrl));
  view->asynLoadImageDatawithHeight(75, 75);
  ASSERT_EQ(view->image(), shown);
  ASSERT_TRUE(waitFor([&] { return SLResourceManager::sharedManager()->loadsInFlight() == 0; }));
  tester.pump(0.1);
  EXPECT_EQ(recorder->failures, 0);
  EXPECT_EQ(view->image(), shown);
}

// The same with a picture that decodes: the earlier address's thumbnail neither replaces the
// picture shown now nor is kept under the new address.
TEST_F(RefusedThumbnailEdgesTest, ALateThumbnailOfTheEarlierAddressLeavesTheReusedViewAlone) {
  const std::string earlierUrl = resources.urlFor("/before_200");
  const std::string shownUrl = resources.urlFor("/now_200");
  SLResourceManager::sharedManager()->cacheData(largePng, earlierUrl);
  auto shown = platform::Image::imageWithData(smallPng);
  ASSERT_NE(shown, nullptr);
  THImageCache::sharedCache()->addImageIntoCache(shown, shownUrl);

  auto view = std::make_shared<THGetTouchImageView>(platform::Rect(0, 0, 75, 75));
  view->setTag(10001);
  view->setImgInfo(infoFor(earlierUrl));
  const size_t before = platform::RunLoop::main()->pendingTasks();
  view->asynLoadImageDatawithHeight(75, 75);
  // The thumbnail is made on the cache's queue and waits for the main thread, which does not run
  // until the view is reused.
  ASSERT_TRUE(whileTheMainThreadWaits([&] { return platform::RunLoop::main()->pendingTasks() > before; }));
  view->setImgInfo(infoFor(shownUrl));
  view->asynLoadImageDatawithHeight(75, 75);
  ASSERT_EQ(view->image(), shown);
  ASSERT_TRUE(waitFor([&] { return SLResourceManager::sharedManager()->loadsInFlight() == 0; }));
  tester.pump(0.1);
  EXPECT_EQ(view->image(), shown);
  EXPECT_EQ(THImageCache::sharedCache()->imageFromCacheUseUrl(shownUrl), shown);
}

}  // namespace
