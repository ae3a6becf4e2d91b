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
  // The game started once, and its level card came before play.
  EXPECT_LT(text.find("      card\n"), text.find("      playing\n")) << text;
}

}  // namespace
