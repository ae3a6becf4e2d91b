// The emoji panel's pictures by URL through the app's resource cache, against the devserver's
// resource server on loopback: one download per URL, the cache answering afterwards, buttons that
// went away, addresses that are not fetched and downloads that bring no picture.

#include "app/richtext/SNSEmojiResourceCacheSource.h"

#include <gtest/gtest.h>

#include "SNSLib/Request/SNSHttpRequestManager.h"
#include "SNSLib/Request/SNSURLLoader.h"
#include "SNSLib/Resource/SLResourceManager.h"
#include "app/richtext/tests/RichTextTestSupport.h"
#include "devserver/HttpResourceServer.h"
#include "platform/foundation/RunLoop.h"

namespace {

class SNSEmojiResourceCacheSourceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SLResourceManager::resetForTesting();
    SNSHttpRequestManager::resetForTesting();
    server.mount("/emoji/", platform::testing::sourceDir() / "resources");
    ASSERT_TRUE(server.start());
    SNSEmojiButtion::setResourceSource(std::make_shared<SNSEmojiResourceCacheSource>());
  }
  void TearDown() override {
    SNSEmojiButtion::setResourceSource(nullptr);
    SNSHttpRequestManager::resetForTesting();
    SLResourceManager::resetForTesting();
    server.stop();
    platform::RunLoop::main()->drain();
  }
  std::shared_ptr<SNSEmojiButtion> button() {
    auto b = std::make_shared<SNSEmojiButtion>(platform::Rect(0, 0, 44, 44));
    b->emojiSize = {30, 30};
    return b;
  }
  static bool hasPicture(const SNSEmojiButtion& b) {
    return b.imageForState(platform::ControlState::Normal) != nullptr;
  }
  size_t served(const std::string& path) const {
    auto all = server.servedPaths();
    return static_cast<size_t>(std::count(all.begin(), all.end(), path));
  }

  HttpResourceServer server;
};

TEST_F(SNSEmojiResourceCacheSourceTest, OneDownloadForWaitingButtonsThenTheCacheAnswers) {
  const std::string url = server.urlFor("/emoji/e100@2x.png");
  auto first = button();
  auto second = button();
  auto gone = button();
  first->setImageUrl(url);
  second->setImageUrl(url);
  gone->setImageUrl(url);
  EXPECT_NE(first->loadingIndicator, nullptr);
  gone.reset();  // a button that went away before its picture came
  ASSERT_TRUE(platform::RunLoop::main()->runUntil([&] { return hasPicture(*first) && hasPicture(*second); }));
  EXPECT_EQ(first->imageForState(platform::ControlState::Normal)->size(), (platform::Size{30, 30}));
  EXPECT_EQ(first->loadingIndicator, nullptr);
  EXPECT_EQ(served("/emoji/e100@2x.png"), 1u);

  // Cached now: a new button gets the picture at once, without a request.
  auto later = button();
  later->setImageUrl(url);
  EXPECT_TRUE(hasPicture(*later));
  EXPECT_EQ(later->loadingIndicator, nullptr);
  EXPECT_EQ(served("/emoji/e100@2x.png"), 1u);
}

TEST_F(SNSEmojiResourceCacheSourceTest, OnlyHttpAddressesAreFetched) {
  for (const std::string url : {"file:///etc/passwd", "ftp://127.0.0.1/e.png", "no url"}) {
    auto b = button();
    b->setImageUrl(url);
    EXPECT_TRUE(SLResourceManager::sharedManager()->waitingDelegates(url).empty()) << url;
    platform::RunLoop::main()->drain();
    EXPECT_FALSE(hasPicture(*b)) << url;
    EXPECT_EQ(b->loadingIndicator, nullptr) << "the spinner turns for an address that is not fetched: " << url;
  }
  EXPECT_TRUE(server.servedPaths().empty());
}

// A download that brings no picture (the address is missing, or the reply is past what a download
// takes) stops the button's spinner; a reply refused for its size is not fetched again for the next
// button, while a missing address is asked again.
TEST_F(SNSEmojiResourceCacheSourceTest, ADownloadThatBringsNoPictureStopsTheSpinner) {
  server.put("/vast.png", platform::Data(static_cast<size_t>(SNSURLLoader::kMaxBodyBytes) + 1, 0), "image/png");
  struct Case {
    const char* path;
    size_t servedAfterTwo;
  };
  for (const Case& c : {Case{"/missing.png", 2}, Case{"/vast.png", 1}}) {
    SCOPED_TRACE(c.path);
    for (int shown = 1; shown <= 2; ++shown) {
      auto b = button();
      b->setImageUrl(server.urlFor(c.path));
      ASSERT_TRUE(platform::RunLoop::main()->runUntil([&] { return b->loadingIndicator == nullptr; }))
          << "the spinner turns for a download that has ended";
      EXPECT_FALSE(hasPicture(*b));
      ASSERT_TRUE(platform::RunLoop::main()->runUntil(
          [&] { return SLResourceManager::sharedManager()->loadsInFlight() == 0; }));
    }
    EXPECT_EQ(served(c.path), c.servedAfterTwo);
  }
}

}  // namespace
