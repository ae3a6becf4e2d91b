// Picture addresses whose replies the download refuses for its size, by every route a view takes:
// a list thumbnail drawn again and again, the record view's direct load (the viewer and a moving
// picture in a record), a refusal that comes after every view stopped waiting for it (a list
// scrolled on while the bytes were on the way), and a redirect to such a reply. Either way the bytes
// would be the same next time, so the address is asked for once; a passing failure is no refusal.
// Also a view reused away from an address and back while that address still downloads: it hears
// its answer once.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

#include "SNSLib/Request/SNSURLLoader.h"
#include "SNSLib/Resource/SLResourceManager.h"
#include "app/loverecords/views/THGetTouchImageView.h"
#include "app/photos/album/THImageCache.h"
#include "app/photos/albumtests/AlbumTestSupport.h"
#include "devserver/HttpServer.h"
#include "platform/graphics/Image.h"
#include "platform/net/URLConnection.h"

namespace {

class RefusedPictureRoutesTest : public albumtest::AlbumLoopbackTest {
 protected:
  // One byte past the connection's cap.
  static platform::Data pastTheCap() { return platform::Data(platform::URLConnection::kDefaultMaxBodyLength + 1, 0); }
};

// The direct load (no thumbnail lookup first), opened three times.
TEST_F(RefusedPictureRoutesTest, TheDirectLoadDoesNotFetchARefusedAddressAgain) {
  const std::string path = "/direct_200";
  resources.put(path, pastTheCap(), "image/png");
  auto recorder = std::make_shared<albumtest::LoadOverRecorder>();
  auto view = std::make_shared<THGetTouchImageView>(platform::Rect(0, 0, 300, 300));
  view->setDelegate(recorder);
  view->setImgInfo(infoFor(resources.urlFor(path)));
  for (int open = 1; open <= 3; ++open) {
    view->loadImageData();
    ASSERT_TRUE(waitFor([&] { return recorder->failures >= open; })) << "open " << open;
    ASSERT_TRUE(waitFor([&] { return SLResourceManager::sharedManager()->loadsInFlight() == 0; }));
  }
  EXPECT_TRUE(THImageCache::sharedCache()->isRefused(resources.urlFor(path)));
  EXPECT_EQ(served(path), 1u) << "the direct load downloads a reply refused for its size again at each opening";
}

// The view leaves the address while its bytes still come; the refusal reaches no view. Back on
// the address, the view must not start the same download again.
TEST_F(RefusedPictureRoutesTest, ARefusalNobodyWaitedForIsStillNoted) {
  const std::string path = "/trickle_200";
  const std::string url = resources.urlFor(path);
  resources.put(path, pastTheCap(), "image/png");
  HttpResourceServer::Delivery slow;
  slow.framing = HttpResourceServer::Delivery::Framing::Chunked;
  slow.pieceBytes = 8 * 1024 * 1024;
  slow.pause = std::chrono::milliseconds(150);
  resources.setDelivery(path, slow);
  const std::string otherUrl = resources.urlFor("/other_200");
  auto other = platform::Image::imageWithData(smallPng);
  ASSERT_NE(other, nullptr);
  THImageCache::sharedCache()->addImageIntoCache(other, otherUrl);

  auto recorder = std::make_shared<albumtest::LoadOverRecorder>();
  auto view = std::make_shared<THGetTouchImageView>(platform::Rect(0, 0, 75, 75));
  view->setDelegate(recorder);
  view->setTag(10001);
  auto manager = SLResourceManager::sharedManager();
  view->setImgInfo(infoFor(url));
  view->asynLoadImageDatawithHeight(75, 75);
  ASSERT_TRUE(waitFor([&] { return !manager->waitingDelegates(url).empty(); }));
  view->setImgInfo(infoFor(otherUrl));
  view->asynLoadImageDatawithHeight(75, 75);
  ASSERT_EQ(view->image(), other);
  ASSERT_TRUE(waitFor([&] { return manager->loadsInFlight() == 0; }));
  ASSERT_EQ(served(path), 1u);

  view->setImgInfo(infoFor(url));
  view->asynLoadImageDatawithHeight(75, 75);
  ASSERT_TRUE(waitFor([&] { return recorder->failures >= 1 || manager->loadsInFlight() == 0; }));
  ASSERT_TRUE(waitFor([&] { return manager->loadsInFlight() == 0; }));
  EXPECT_EQ(served(path), 1u) << "a refusal that came while no view waited is downloaded again";
  EXPECT_EQ(recorder->successes, 0);
}

// A server that picks its replies: a redirect to a reply declared past the cap is as final as
// the reply itself (the address asked for is noted), while a reset or a 404 is no refusal: the
// next draw asks again and shows the picture once the server answers it.
TEST_F(RefusedPictureRoutesTest, ARedirectToAVastReplyIsFinalAndAPassingFailureIsNot) {
  HttpServer server("refusedroutes");
  std::atomic<int> redirected{0}, flakyAsked{0}, missingAsked{0};
  server.route("GET", "/to-vast_200", [&](const HttpRequest&) {
    ++redirected;
    HttpResponse reply = HttpResponse::text(302, "");
    reply.header("Location", "/vast_200");
    return reply;
  });
  server.route("GET", "/vast_200", [](const HttpRequest&) {
    HttpResponse reply = HttpResponse::bytes(200, platform::Data(16, 0), "image/png");
    reply.declaredLength = platform::URLConnection::kDefaultMaxBodyLength + 1;
    return reply;
  });
  const platform::Data png = smallPng;
  server.route("GET", "/flaky_200", [&, png](const HttpRequest&) {
    HttpResponse reply = HttpResponse::bytes(200, png, "image/png");
    if (++flakyAsked == 1) {
      reply.closeAfterBodyBytes = png.size() / 2;
      reply.resetOnClose = true;
    }
    return reply;
  });
  server.route("GET", "/missing_200", [&, png](const HttpRequest&) {
    return ++missingAsked == 1 ? HttpResponse::text(404, "not yet") : HttpResponse::bytes(200, png, "image/png");
  });
  ASSERT_TRUE(server.start());
  struct Case {
    const char* path;
    bool refused;  // final: the second draw shows the failure without asking
    std::atomic<int>& asked;
  };
  const Case cases[] = {
      {"/to-vast_200", true, redirected}, {"/flaky_200", false, flakyAsked}, {"/missing_200", false, missingAsked}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const std::string url = server.baseURL() + c.path;
    auto recorder = std::make_shared<albumtest::LoadOverRecorder>();
    auto view = std::make_shared<THGetTouchImageView>(platform::Rect(0, 0, 75, 75));
    view->setDelegate(recorder);
    view->setTag(10001);
    view->setImgInfo(infoFor(url));
    view->asynLoadImageDatawithHeight(75, 75);
    ASSERT_TRUE(waitFor([&] { return recorder->failures == 1; }));
    ASSERT_TRUE(waitFor([&] { return SLResourceManager::sharedManager()->loadsInFlight() == 0; }));
    EXPECT_EQ(THImageCache::sharedCache()->isRefused(url), c.refused);
    view->asynLoadImageDatawithHeight(75, 75);
    if (c.refused) {
      ASSERT_TRUE(waitFor([&] { return recorder->failures == 2; }));
      EXPECT_EQ(c.asked.load(), 1);
    } else {
      ASSERT_TRUE(waitFor([&] { return view->image() != nullptr; })) << "a passing failure was kept as final";
      EXPECT_EQ(c.asked.load(), 2);
    }
  }
  server.stop();
}

// A grid row drawn again and again whose address answers with more bytes than a download takes:
// the failure shows each time, and the address is asked for once.
TEST_F(RefusedPictureRoutesTest, AReplyPastTheDownloadCapIsNotFetchedAgain) {
  const std::string path = "/vast_200";
  resources.put(path, platform::Data(static_cast<size_t>(SNSURLLoader::kMaxBodyBytes) + 1, 0), "image/png");
  auto recorder = std::make_shared<albumtest::LoadOverRecorder>();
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
TEST_F(RefusedPictureRoutesTest, BackToAnAddressStillDownloadingHearsItsAnswerOnce) {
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

  auto recorder = std::make_shared<albumtest::LoadOverRecorder>();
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
