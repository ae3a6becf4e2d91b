// The mini game for two partners: the moatkeep-couple script against a devserver process and two
// app hosts. A plays first; B's couple view shows A's week score with the medal on A's head frame,
// and both friends tabs list the couple with both partners played.

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "platform/foundation/Json.h"
#include "platform/testing/TestSupport.h"
#include "sim/harness/ScriptRunner.h"

namespace {

// The value printed under the n-th "state name=game_home" step of a host.
platform::Value twoHostMoatkeepHome(const std::string& text, const std::string& host, int n) {
  const std::string step = host + " {\"cmd\":\"state\",\"name\":\"game_home\"}";
  size_t at = 0;
  for (int i = 0; i <= n; ++i) {
    at = text.find(step, i ? at + 1 : 0);
    if (at == std::string::npos) return platform::Value();
  }
  const size_t open = text.find('{', at + step.size());
  const size_t end = text.find('\n', open);
  return platform::Json::parse(text.substr(open, end - open)).value_or(platform::Value());
}

TEST(TwoHostMoatkeep, APartnersScoreAndMedalShowAndTheCoupleIsListedAsBothPlayed) {
  const auto script = platform::testing::sourceDir() / "sim" / "scripts" / "moatkeep-couple.twyn";
  std::ostringstream out;
  ScriptRunner::Options options;
  options.pictures = platform::testing::tempDir() / "pictures";
  ASSERT_EQ(runScriptFile(script.string(), out, options), 0) << out.str();
  const std::string text = out.str();

  const platform::Value a = twoHostMoatkeepHome(text, "A", 0);
  ASSERT_TRUE(a.isDictionary()) << text;
  const std::string aScore = a["own"].string();
  EXPECT_NE(aScore, "0");

  // B's couple view: A's week score as the partner's, the medal on A's head frame.
  const platform::Value b = twoHostMoatkeepHome(text, "B", 0);
  ASSERT_TRUE(b.isDictionary()) << text;
  EXPECT_EQ(b["peer"].string(), aScore);
  EXPECT_EQ(b["medal"].string(), "peer");
  // Both friends tabs: the couple, both played.
  for (const auto& [host, n] : {std::pair<std::string, int>{"B", 1}, {"A", 1}}) {
    const platform::Value home = twoHostMoatkeepHome(text, host, n);
    ASSERT_TRUE(home.isDictionary()) << host << "\n" << text;
    ASSERT_GE(home["friends"].size(), 1u) << host;
    const platform::Value& row = home["friends"].at(0);
    EXPECT_TRUE(row["both"].boolValue()) << host;
    EXPECT_TRUE(row["own"].boolValue()) << host;
    EXPECT_EQ(row["score"].string(), std::to_string(std::stoi(aScore) + std::stoi(b["own"].string()))) << host;
  }
}

}  // namespace
