// The list thumbnails against a server that picks how its replies come: a reply the download itself
// refuses for its size (past what any resource may have) is as final as one the view refuses, and a
// view reused away from an address and back while that address still downloads hears its answer
// once.

#include <gtest/gtest.h>

#include <algorithm>

#include "SNSLib/Request/SNSURLLoader.h"
#include "SNSLib/Resource/SLResourceManager.h"
#include "app/loverecords/views/THGetTouchImageView.h"
#include "app/photos/album/THImageCache.h"
#include "app/photos/albumtests/AlbumTestSupport.h"
#include "platform/graphics/Image.h"

namespace {

class ThumbnailReplyRoutesRecorder : public THGetTouchImageDelegate {
 public:
  void imageViewLoadImageOver(THGetTouchImageView&, bool success, platform::Size) override {
    (success ? successes : failures)++;
  }
  int successes = 0;
  int failures = 0;
};

class ThumbnailReplyRoutesTest : public albumtest::AlbumLoopbackTest {
 protected:
  size_t served(const std::string& path) {
    const auto all = resources.servedPaths();
    return static_cast<size_t>(std::count(all.begin(), all.end(), path));
  }
  std::shared_ptr<THPreViewInfoObj> infoFor(const std::string& url) {
    auto info = std::make_shared<THPreViewInfoObj>();
    info->setImgeUrlStr(url);
    return info;
  }
};

// A grid row drawn again and again whose address answers with more bytes than a download takes:
// the failure shows each time, and the address is asked for once.
TEST_F(ThumbnailReplyRoutesTest, AReplyPastTheDownloadCapIsNotFetchedAgain) {
  const std::string path = "/vast_200";
  resources.put(path, platform::Data(static_cast<size_t>(SNSURLLoader::kMaxBodyBytes) + 1, 0), "image/png");
  auto recorder = std::make_shared<ThumbnailReplyRoutesRecorder>();
  auto view = std::make_shared<THGetTouchImageView>(platform::Rect(0, 0, 75, 75));
  view->setDelegate(recorder);
  view->setTag(10001);
  view->setImgInfo(infoFor(resources.urlFor(path)));
  for (int draw = 1; draw <= 3; ++draw) {
    view->asynLoadImageDatawithHeight(75, 75);
    ASSERT_TRUE(waitFor([&] { return recorder->failures >= draw; })) << "draw " << draw;
    ASSERT_TRUE(waitFor([&] { return SLResourceManager::sharedManager()->loadsInFlight() == 0; }));
  }
  EXPECT_EQ(served(path), 1u) << "a reply refused for its size is downloaded again at each draw";
  EXPECT_EQ(recorder->successes, 0);
}

// A -> B -> A while A's bytes are still on the way: the view shows A again and hears A's answer
// once (one decode, one call of its delegate), however often it came back to A.
TEST_F(ThumbnailReplyRoutesTest, BackToAnAddressStillDownloadingHearsItsAnswerOnce) {
  const std::string slowPath = "/slow_200";
  const std::string slowUrl = resources.urlFor(slowPath);
  const std::string otherUrl = resources.urlFor("/other_200");
  resources.put(slowPath, smallPng, "image/png");
  HttpResourceServer::Delivery slow;
  slow.pieceBytes = std::max<size_t>(1, smallPng.size() / 5);
  slow.pause = std::chrono::milliseconds(300);
  resources.setDelivery(slowPath, slow);
  auto other = platform::Image::imageWithData(smallPng);
  ASSERT_NE(other, nullptr);
  THImageCache::sharedCache()->addImageIntoCache(other, otherUrl);

  auto recorder = std::make_shared<ThumbnailReplyRoutesRecorder>();
  auto view = std::make_shared<THGetTouchImageView>(platform::Rect(0, 0, 75, 75));
  view->setDelegate(recorder);
  view->setTag(10001);
  auto manager = SLResourceManager::sharedManager();
  for (int round = 0; round < 2; ++round) {
    view->setImgInfo(infoFor(slowUrl));
    view->asynLoadImageDatawithHeight(75, 75);
    ASSERT_TRUE(waitFor([&] { return !manager->waitingDelegates(slowUrl).empty() && manager->loadsInFlight() == 1; }));
    view->setImgInfo(infoFor(otherUrl));
    view->asynLoadImageDatawithHeight(75, 75);
    ASSERT_EQ(view->image(), other);
  }
  view->setImgInfo(infoFor(slowUrl));
  view->asynLoadImageDatawithHeight(75, 75);
  ASSERT_TRUE(waitFor([&] { return manager->loadsInFlight() <= 1; }));
  EXPECT_LE(manager->waitingDelegates(slowUrl).size(), 1u) << "the view waits more than once for one download";
  ASSERT_TRUE(waitFor([&] { return manager->loadsInFlight() == 0; }));
  tester.pump(0.1);
  EXPECT_EQ(served(slowPath), 1u);
  EXPECT_EQ(recorder->successes, 1) << "the answer was decoded and told once for every return to the address";
  EXPECT_EQ(recorder->failures, 0);
  EXPECT_NE(view->image(), other);
}

}  // namespace
