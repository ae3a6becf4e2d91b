// The mini game in the app host: the moatkeep script played against a devserver process and a
// host running the app shell.

#include <gtest/gtest.h>

#include <sstream>

#include "platform/testing/TestSupport.h"
#include "sim/harness/ScriptRunner.h"

namespace {

TEST(MoatkeepHost, OpeningTheGameStartsItAndTheBackgroundLeavesItPaused) {
  const auto script = platform::testing::sourceDir() / "sim" / "scripts" / "moatkeep.twyn";
  std::ostringstream out;
  ScriptRunner::Options options;
  options.pictures = platform::testing::tempDir() / "pictures";
  ASSERT_EQ(runScriptFile(script.string(), out, options), 0) << out.str();
  const std::string text = out.str();
  const auto away = text.find("\"cmd\":\"background\"");
  const auto back = text.find("\"cmd\":\"foreground\"");
  ASSERT_NE(back, std::string::npos) << text;
  const auto pausedAway = text.find("      paused\n", away);
  EXPECT_LT(pausedAway, back) << text;
  // Coming back never resumes the game behind the player's back.
  const auto after = text.find("\n      ", text.find("\"name\":\"game\"", back));
  ASSERT_NE(after, std::string::npos) << text;
  const std::string state = text.substr(after + 7, text.find('\n', after + 7) - after - 7);
  EXPECT_TRUE(state == "paused" || state == "none") << state << "\n" << text;
  // The first launch's guide, then the game's level card before play.
  EXPECT_LT(text.find("      guide\n"), text.find("      card\n")) << text;
  EXPECT_LT(text.find("      card\n"), text.find("      playing\n")) << text;
}

// The whole road on the manual clock: guide, a game to its summary, home with the new score, home's
// start (a unit spent), a game left without a score straight home, and the back key leaving.
TEST(MoatkeepHost, TheWholeRoadFromTheGuideToHomeAndOut) {
  const auto script = platform::testing::sourceDir() / "sim" / "scripts" / "moatkeep-road.twyn";
  std::ostringstream out;
  ScriptRunner::Options options;
  options.pictures = platform::testing::tempDir() / "pictures";
  ASSERT_EQ(runScriptFile(script.string(), out, options), 0) << out.str();
  const std::string text = out.str();
  const auto first = text.find("\"own\":\"30\"");
  ASSERT_NE(first, std::string::npos) << "three moles' score at home\n" << text;
  EXPECT_NE(text.find("\"power\":4", first), std::string::npos) << text;
  EXPECT_NE(text.find("\"power\":3", first), std::string::npos) << "home's start spent a unit\n" << text;
  // After the back key: the game is gone and the app's home screen shows again.
  const auto back = text.find("\"action\":\"back\"");
  ASSERT_NE(back, std::string::npos) << text;
  EXPECT_NE(text.find("      none\n", back), std::string::npos) << text;
}

}  // namespace
