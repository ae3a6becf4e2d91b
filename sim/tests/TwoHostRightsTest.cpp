// Two partners' visibility rights: the rights script played against a devserver process and two
// app hosts. A's choices reach B's screens: the partner's love-state line, and A's nick and the
// date of the change on the visit screen.

#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>

#include "platform/testing/TestSupport.h"
#include "sim/harness/ScriptRunner.h"
#include "sim/tests/ScriptPictures.h"

namespace {

TEST(TwoHostRights, APartnersChoicesShowOnTheOthersRightsScreens) {
  const auto script = platform::testing::sourceDir() / "sim" / "scripts" / "rights.twyn";
  const auto pictures = platform::testing::tempDir() / "pictures";
  std::ostringstream out;
  ScriptRunner::Options options;
  options.pictures = pictures;
  ASSERT_EQ(runScriptFile(script.string(), out, options), 0) << out.str();
  const std::string text = out.str();

  // B's love-state screen names A's level; B's visit screen A's nick and the day of the change.
  const auto loveState = text.find("text=\"TA的恋爱状态外显设置：仅情侣彼此可见\"");
  ASSERT_NE(loveState, std::string::npos) << text;
  const std::regex lastChange("最后修改： 阿远  [0-9]{4}年[0-9]{1,2}月[0-9]{1,2}日");
  EXPECT_TRUE(std::regex_search(text.substr(loveState), lastChange)) << text;
  for (const char* name : {"love-state-b", "visit-b"})
    EXPECT_TRUE(std::filesystem::exists(keptPicture(pictures, "B", name))) << name;
}

}  // namespace
