// One partner's home screen while the other writes: the chat script played against a devserver
// process and one app host. The devserver's control channel sends for 10001; the host (10002)
// hears of it by push and its unread line shows the count. The home screen after the message is
// drawn as its reviewed golden.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "platform/graphics/Image.h"
#include "platform/testing/GoldenImage.h"
#include "platform/testing/TestSupport.h"
#include "sim/harness/ScriptRunner.h"
#include "sim/tests/ScriptPictures.h"

namespace {

TEST(OneHostChat, ThePartnersMessageShowsOnTheHomeScreen) {
  const auto script = platform::testing::sourceDir() / "sim" / "scripts" / "chat-unread.twyn";
  const auto pictures = platform::testing::tempDir() / "pictures";
  std::ostringstream out;
  ScriptRunner::Options options;
  options.pictures = pictures;
  ASSERT_EQ(runScriptFile(script.string(), out, options), 0) << out.str();
  const std::string text = out.str();
  const std::vector<std::string> seen = {"0 条新消息 · 0 条新动态", "\"cmd\":\"cgi\"", "{\"code\":0",
                                         "text=\"1 条新消息 · 0 条新动态\" tag=302", "2 条新消息 · 0 条新动态"};
  ASSERT_TRUE(markersInOrder(text, seen));
  auto picture = platform::Image::imageWithContentsOfFile(keptPicture(pictures, "A", "home-unread"));
  ASSERT_TRUE(picture);
  platform::testing::expectMatchesGolden(*picture,
                                         platform::testing::sourceDir() / "sim" / "tests" / "goldens" / "chat-unread.png");
  EXPECT_TRUE(platform::Image::imageWithContentsOfFile(keptPicture(pictures, "A", "home-read")));
}

}  // namespace
