// Two partners play together: the play-together script played against a devserver process and
// two app hosts. A's move through the web app's script bridge is answered into A's page and
// reaches B as push 102; B's counts follow the devserver's and clear when B opens the entry; a
// push while B is inside the web app changes nothing. B's list and web host are kept as goldens.

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "platform/graphics/Image.h"
#include "platform/testing/GoldenImage.h"
#include "platform/testing/TestSupport.h"
#include "sim/harness/ScriptRunner.h"
#include "sim/tests/ScriptPictures.h"

namespace {

// The answer printed for the step that holds `marker`, from there on.
std::string playTogetherAfter(const std::string& text, const std::string& marker) {
  const auto at = text.find(marker);
  return at == std::string::npos ? std::string() : text.substr(at);
}

TEST(PlayTogetherHost, AMoveReachesThePartnerAndOpeningTheEntryClearsTheCounts) {
  const auto script = platform::testing::sourceDir() / "sim" / "scripts" / "play-together.twyn";
  const auto pictures = platform::testing::tempDir() / "pictures";
  std::ostringstream out;
  ScriptRunner::Options options;
  options.pictures = pictures;
  ASSERT_EQ(runScriptFile(script.string(), out, options), 0) << out.str();
  const std::string text = out.str();
  // A's page got the devserver's answer to its request 1.
  EXPECT_NE(text.find("window.platform.external.onRequestFinish(1, '%7B"), std::string::npos) << text;
  // B's list, after B opened the entry, has no unread count left for it on the devserver.
  const std::string list = playTogetherAfter(text, "\"cgi\":\"twyn_game_list\"");
  ASSERT_FALSE(list.empty()) << text;
  const auto entry = list.find("\"id\":11");
  ASSERT_NE(entry, std::string::npos) << list;
  EXPECT_NE(list.find("\"update_count\":0", entry), std::string::npos) << list;
  // The second move came while B was in the web app: its count stayed at 0.
  const std::string last = playTogetherAfter(text, "\"move\":\"seed\"");
  ASSERT_FALSE(last.empty()) << text;
  const auto unread = last.rfind("game_unread");
  ASSERT_NE(unread, std::string::npos) << last;
  EXPECT_NE(last.find("      0\n", unread), std::string::npos) << last;

  const auto goldens = platform::testing::sourceDir() / "sim" / "tests" / "goldens";
  for (const char* name : {"list-b", "web-b"}) {
    const auto kept = keptPicture(pictures, "B", name);
    ASSERT_TRUE(std::filesystem::exists(kept)) << name;
    auto picture = platform::Image::imageWithContentsOfFile(kept.string());
    ASSERT_TRUE(picture) << name;
    platform::testing::expectMatchesGolden(*picture, goldens / ("together-" + std::string(name) + ".png"));
  }
}

}  // namespace
