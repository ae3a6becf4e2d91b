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
  const auto back = text.find("\"cmd\":\"foreground\"");
  ASSERT_NE(back, std::string::npos) << text;
  const auto paused = text.find("paused", back);
  ASSERT_NE(paused, std::string::npos) << text;
  EXPECT_NE(text.find("moatkeep", paused), std::string::npos) << text;
  // The game started once, and its level card came before play.
  EXPECT_LT(text.find("      card\n"), text.find("      playing\n")) << text;
}

}  // namespace
