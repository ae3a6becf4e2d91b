// Two partners and a poke: the poke script played against a devserver process and two app hosts.
// A's shakes become one poke that reaches the devserver only after the gesture has ended and the
// send delay passed; B's home counts it; a refused poke shows the tip and the next shake goes out.

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "platform/testing/TestSupport.h"
#include "sim/harness/ScriptRunner.h"
#include "sim/tests/ScriptPictures.h"

namespace {

TEST(TwoHostPoke, ShakesBecomeOnePokeThePartnerCounts) {
  const auto script = platform::testing::sourceDir() / "sim" / "scripts" / "poke.twyn";
  const auto pictures = platform::testing::tempDir() / "pictures";
  std::ostringstream out;
  ScriptRunner::Options options;
  options.pictures = pictures;
  ASSERT_EQ(runScriptFile(script.string(), out, options), 0) << out.str();
  const std::string text = out.str();

  // The first read of the log, before the send delay has passed, holds no poke; the second one.
  const auto firstRead = text.find("\"cgi\":\"twyn_chat_getmsg\"");
  ASSERT_NE(firstRead, std::string::npos) << text;
  const auto firstPoke = text.find("6|我想你了^_^|");
  ASSERT_NE(firstPoke, std::string::npos) << text;
  const auto secondRead = text.find("\"cgi\":\"twyn_chat_getmsg\"", firstRead + 1);
  ASSERT_NE(secondRead, std::string::npos);
  EXPECT_LT(secondRead, firstPoke);
  // The refused poke's tip, then the poke of the new chance.
  const auto tip = text.find("您的网络异常，请稍候重试", firstPoke);
  ASSERT_NE(tip, std::string::npos) << text;
  EXPECT_NE(text.find("4|我想你了^_^|", tip), std::string::npos) << text;
  EXPECT_NE(text.find("2 条新消息 · 0 条新动态", tip), std::string::npos) << text;
  EXPECT_TRUE(std::filesystem::exists(keptPicture(pictures, "A", "poke-rain")));
}

}  // namespace
