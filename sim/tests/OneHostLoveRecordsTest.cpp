// One partner's home screen while the other writes a love record: the script played against a
// devserver process and one app host. The devserver's control channel writes for 10001; the host
// (10002) hears of it by push 30 and its unread line counts the new feeds. The home screen after
// the first record is drawn as its reviewed golden.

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

TEST(OneHostLoveRecords, ThePartnersRecordCountsOnTheHomeScreen) {
  const auto script = platform::testing::sourceDir() / "sim" / "scripts" / "loverecords-unread.twyn";
  const auto pictures = platform::testing::tempDir() / "pictures";
  std::ostringstream out;
  ScriptRunner::Options options;
  options.pictures = pictures;
  ASSERT_EQ(runScriptFile(script.string(), out, options), 0) << out.str();
  const std::string text = out.str();
  const std::vector<std::string> seen = {"0 条新消息 · 0 条新动态", "\"cgi\":\"twyn_share_write\"", "{\"code\":0",
                                         "0 条新消息 · 1 条新动态", "0 条新消息 · 2 条新动态"};
  ASSERT_TRUE(markersInOrder(text, seen));
  auto picture = platform::Image::imageWithContentsOfFile(keptPicture(pictures, "A", "home-feeds"));
  ASSERT_TRUE(picture);
  platform::testing::expectMatchesGolden(
      *picture, platform::testing::sourceDir() / "sim" / "tests" / "goldens" / "loverecords-unread.png");
}

}  // namespace
