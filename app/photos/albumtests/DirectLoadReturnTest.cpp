// The record view's direct load (a moving picture in a record, the viewer) asked again for an
// address still downloading (the row configured again, or reused A -> B -> A): the view waits once
// and hears the answer once, as the list thumbnail does.

#include <gtest/gtest.h>

#include <algorithm>

#include "SNSLib/Resource/SLResourceManager.h"
#include "app/loverecords/views/THGetTouchImageView.h"
#include "app/photos/albumtests/AlbumTestSupport.h"

namespace {

using DirectLoadReturnTest = albumtest::AlbumLoopbackTest;

TEST_F(DirectLoadReturnTest, BackToAnAddressStillDownloadingHearsItsAnswerOnce) {
  const std::string slowPath = "/direct_slow_200";
  const std::string slowUrl = resources.urlFor(slowPath);
  resources.put(slowPath, smallPng, "image/png");
  resources.put("/direct_other_200", smallPng, "image/png");
  HttpResourceServer::Delivery slow;
  slow.pieceBytes = std::max<size_t>(1, smallPng.size() / 5);
  slow.pause = std::chrono::milliseconds(300);
  resources.setDelivery(slowPath, slow);
  resources.setDelivery("/direct_other_200", slow);

  auto recorder = std::make_shared<albumtest::LoadOverRecorder>();
  auto view = std::make_shared<THGetTouchImageView>(platform::Rect(0, 0, 300, 300));
  view->setDelegate(recorder);
  auto manager = SLResourceManager::sharedManager();
  for (int round = 0; round < 2; ++round) {
    view->setImgInfo(infoFor(slowUrl));
    view->loadImageData();
    view->setImgInfo(infoFor(resources.urlFor("/direct_other_200")));
    view->loadImageData();
  }
  view->setImgInfo(infoFor(slowUrl));
  view->loadImageData();
  EXPECT_LE(manager->waitingDelegates(slowUrl).size(), 1u) << "the view waits more than once for one download";
  ASSERT_TRUE(waitFor([&] { return manager->loadsInFlight() == 0; }));
  tester.pump(0.1);
  EXPECT_EQ(recorder->successes, 1) << "the answer was decoded and told once for every return to the address";
}

}  // namespace
