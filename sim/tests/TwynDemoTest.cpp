// The host program's round in-process: every step prints and works against the devserver, and a
// step that fails ends the round with its reason, without the later steps.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "devserver/orvo/OrvoLoginServer.h"
#include "devserver/world/DevWorld.h"
#include "platform/foundation/Data.h"
#include "sim/TwynDemo.h"

namespace {

// Runs TwynDemo in-process and checks what each round prints. runRound captures every printed line
// into a Round, along with the exit result and the failure text. Both tests find step headings by
// looking for lines that start with one digit and a dot, so the order of those headings shows
// which steps ran. A clean round must return 0, print headings "1." to "7." in order and end with
// "done". A DevWorld prepared with a changed login password, or with an unparsable business reply,
// must return 1, report the expected reason and stop at the named step.
struct Round {
  int result = -1;
  std::string failure;
  std::vector<std::string> lines;

  bool printed(const std::string& text) const {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const auto& line) { return line.find(text) != std::string::npos; });
  }
};

Round runRound(std::function<void(DevWorld&)> prepare = nullptr) {
  Round round;
  TwynDemo::Options options;
  // The lambda holds a reference to round; this is sound because demo, which keeps a copy of the
  // options, is destroyed before this function returns.
  options.print = [&](const std::string& line) { round.lines.push_back(line); };
  options.prepareWorld = std::move(prepare);
  TwynDemo demo(options);
  round.result = demo.run();
  round.failure = demo.failure();
  return round;
}

TEST(TwynDemoTest, EveryStepWorksInOrder) {
  const Round round = runRound();
  ASSERT_EQ(round.result, 0) << round.failure;
  std::vector<std::string> headings;
  // A heading such as "3. login" yields "3."; the size check skips a line that is only "3.", and
  // only steps 1 to 9 can be found this way.
  for (const auto& line : round.lines)
    if (line.size() > 2 && line[0] >= '1' && line[0] <= '9' && line[1] == '.') headings.push_back(line.substr(0, 2));
  EXPECT_EQ(headings, (std::vector<std::string>{"1.", "2.", "3.", "4.", "5.", "6.", "7."}));
  EXPECT_TRUE(round.printed("logged in: uin 10001, nick \"阿远\""));
  EXPECT_TRUE(round.printed("open: TCP 127.0.0.1:"));
  EXPECT_TRUE(round.printed("reply on the main queue: code 0, uin 10001, partner \"小葵\""));
  EXPECT_TRUE(round.printed("received on the main queue: \"想你了，晚上一起吃饭吧\""));
  EXPECT_TRUE(round.printed("acknowledged with \"kyn.pushrsp\""));
  EXPECT_TRUE(round.printed("logged out"));
  EXPECT_TRUE(round.printed("today (Asia/Shanghai): lunar "));
  EXPECT_EQ(round.lines.back(), "done");
}

TEST(TwynDemoTest, AFailedStepEndsTheRoundWithItsReason) {
  struct Case {
    const char* name;
    std::function<void(DevWorld&)> prepare;
    const char* failure;
    const char* lastStep;
  };
  const Case cases[] = {
      {"the login server no longer takes the demo password",
       [](DevWorld& world) { world.loginServer()->addAccount(OrvoLoginServer::kTestUin, "another password"); },
       "the login failed: code -703; server code 16 \"", "3."},
      {"the main page's reply is not a Brio set",
       [](DevWorld& world) {
         // Every business request gets the single byte "?" as its body, which step 5 cannot read
         // as an attribute set.
         world.setBusinessHandler(
             [](const KynDevRequest&) { return KynDevReply::with(platform::dataFromString("?")); });
       },
       "the reply is not a Brio attribute set", "5."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Round round = runRound(c.prepare);
    EXPECT_EQ(round.result, 1);
    EXPECT_NE(round.failure.find(c.failure), std::string::npos) << round.failure;
    EXPECT_FALSE(round.printed("done"));
    std::string last;
    for (const auto& line : round.lines)
      if (line.size() > 2 && line[1] == '.' && line[0] >= '1' && line[0] <= '9') last = line.substr(0, 2);
    EXPECT_EQ(last, c.lastStep);
  }
}

}  // namespace
