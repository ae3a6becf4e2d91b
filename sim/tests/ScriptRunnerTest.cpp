// The script runner: the step syntax, and the committed two-partner script played end to end.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/foundation/Json.h"
#include "platform/testing/TestSupport.h"
#include "sim/harness/ScriptRunner.h"

namespace {

using platform::Value;

TEST(ScriptRunnerParse, StepsInBothForms) {
  struct Case {
    std::string text;
    std::string who;
    std::string json;  // the command, as JSON
  };
  const std::vector<Case> cases = {
      {"A login uin=10001", "A", R"({"cmd":"login","uin":10001})"},
      {"  B tap text=登录", "B", R"({"cmd":"tap","text":"登录"})"},
      {R"(A request command=x body="two words \" here")", "A", R"({"body":"two words \" here","cmd":"request","command":"x"})"},
      {"server hold command=* count=-1", "server", R"({"cmd":"hold","command":"*","count":-1})"},
      {R"(B {"cmd":"wait","state":"push_count","at_least":1})", "B", R"({"at_least":1,"cmd":"wait","state":"push_count"})"},
      {"clocks advance seconds=1.5", "clocks", R"({"cmd":"advance","seconds":1.5})"},
  };
  for (const auto& c : cases) {
    std::string error;
    auto step = ScriptRunner::parse(c.text, 3, &error);
    ASSERT_TRUE(step) << c.text << ": " << error;
    EXPECT_EQ(step->who, c.who) << c.text;
    EXPECT_EQ(step->command, *platform::Json::parse(c.json)) << c.text;
    EXPECT_EQ(step->line, 3);
  }
  for (const std::string blank : {"", "   ", "# a comment", "  # indented"}) {
    std::string error;
    EXPECT_FALSE(ScriptRunner::parse(blank, 1, &error));
    EXPECT_TRUE(error.empty()) << blank;
  }
  for (const std::string bad : {"A", "A tap text", R"(A tap text="open)", "A {not json}"}) {
    std::string error;
    EXPECT_FALSE(ScriptRunner::parse(bad, 7, &error)) << bad;
    EXPECT_NE(error.find("line 7"), std::string::npos) << bad << ": " << error;
  }
}

TEST(ScriptRunnerPlay, TheTwoPartnerScriptPlaysFromItsFile) {
  std::ostringstream out;
  const int result = runScriptFile((platform::testing::sourceDir() / "sim/scripts/two-partners.twyn").string(), out);
  const std::string text = out.str();
  EXPECT_EQ(result, 0) << text;
  EXPECT_NE(text.find("想你了，晚上一起吃饭吧"), std::string::npos) << text;
  EXPECT_NE(text.find("已登录 10002"), std::string::npos) << text;
  EXPECT_NE(text.find("done"), std::string::npos) << text;
}

TEST(ScriptRunnerPlay, AFailingStepStopsTheScriptAndATooLargeScriptIsRefused) {
  const auto folder = platform::testing::tempDir();
  {
    std::ofstream script(folder / "fails.twyn");
    script << "A state name=screen\nA tap text=没有这个按钮\nA state name=screen\n";
  }
  std::ostringstream out;
  EXPECT_EQ(runScriptFile((folder / "fails.twyn").string(), out, false), 1);
  EXPECT_NE(out.str().find("FAILED at line 2"), std::string::npos) << out.str();
  EXPECT_EQ(out.str().find("line 3:"), std::string::npos) << out.str();

  {
    std::ofstream big(folder / "big.twyn");
    big << std::string(ScriptRunner::kMaxScriptBytes + 1, '#');
  }
  std::ostringstream refused;
  EXPECT_EQ(runScriptFile((folder / "big.twyn").string(), refused), 1);
  EXPECT_NE(refused.str().find("larger than"), std::string::npos) << refused.str();
}

TEST(ScriptRunnerPrompt, StepsForOneHostEachFollowedByItsScreen) {
  std::istringstream in("type tag=101 value=10001\n\nserver state\nnot=a step\nquit\ntap text=登录\n");
  std::ostringstream out;
  EXPECT_EQ(runPrompt(in, out, false), 0);
  const std::string text = out.str();
  EXPECT_NE(text.find("text=\"10001\""), std::string::npos) << text;  // the tree after typing
  EXPECT_NE(text.find("\"accounts\""), std::string::npos) << text;
  EXPECT_EQ(text.find("\"tap\""), std::string::npos) << text;  // nothing after "quit"
}

}  // namespace
