// The game's avatar downloads answer only for the couple that asked: a picture that arrives after
// the couple changed reaches the game as a failed download, never as the avatar of the couple of
// now.

#include "Game/moatkeep/Classes/kyn/ImageDownloadNativeProxy.h"
#include "app/together/THNativeAdapters.h"
#include "app/together/tests/TogetherTestSupport.h"

namespace {

class GameAvatarOwnerTest : public togethertest::TogetherLoopbackTest {};

TEST_F(GameAvatarOwnerTest, AnAvatarArrivingAfterTheCoupleChangedIsAFailure) {
  struct Case {
    const char* what;
    const char* path;
    bool coupleChanges;
    const char* heard;
  };
  const Case cases[] = {
      {"the same couple", "/together/icon1.png", false, "ok"},
      {"another couple by then", "/together/icon2.png", true, "fail"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    home->houseKey = "10001_10002";
    std::vector<std::string> heard;
    const std::string url = resources.urlFor(c.path);
    auto adapter = std::make_shared<THImageDownloadNativeAdapter>();
    ImageDownloadNativeProxy proxy(url);
    proxy.setUserData(&heard);
    proxy.setCallbacks(
        [](const std::string&, void* out) { static_cast<std::vector<std::string>*>(out)->push_back("ok"); },
        [](int, const std::string&, void* out) { static_cast<std::vector<std::string>*>(out)->push_back("fail"); });
    adapter->downloadImage(url, &proxy);
    // The download is on its way; the couple may change before it lands.
    if (c.coupleChanges) home->houseKey = "10001_10009";
    ASSERT_TRUE(waitFor([&] { return !heard.empty(); }));
    EXPECT_EQ(heard, std::vector<std::string>{c.heard});
    adapter->detach();
  }
}

}  // namespace
