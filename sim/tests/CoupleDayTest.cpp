// The couple's day (what `make run` plays): two app hosts against a devserver process, driven
// through the chat, love records, an anniversary, the album, the mini game, play-together and the
// privacy lock. The run must end well and each part must have reached the partner; the screens
// no other golden shows (the reminder choice with its way back, the record with its picked photos)
// are kept as reviewed goldens.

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

TEST(CoupleDay, TheWholeDayPlaysOnTwoHostsAndEachPartReachesThePartner) {
  const auto script =
      scriptFromRepositoryRoot(platform::testing::sourceDir(), platform::testing::tempDir(), "couple-day.twyn");
  const auto pictures = platform::testing::tempDir() / "pictures";
  std::ostringstream out;
  ScriptRunner::Options options;
  options.pictures = pictures;
  ASSERT_EQ(runScriptFile(script.string(), out, options), 0) << out.str();
  const std::string text = out.str();

  // In the order of the day: B's phone played A's clip (held 1.5 s) after the two arrival sounds; the
  // hearts of A's poke rained in B's chat and A's own chat ends with the poke; B's envelope flew;
  // B's comment is on A's record; the lunar anniversary has its reminder, A's list counts one day
  // down, the next day B's home shows the day's card and B's list says it is today; both albums
  // list the pictures; A's score reached the messaging app; A's move reached B; A came back
  // through the lock.
  const std::vector<std::string> seen = {"\"lengths\":[0.5,0.5,1.",
                                         "\"name\":\"chat_hearts\"}\n      6\n",
                                         "\"content\":\"6|我想你了^_^|\"",
                                         "\"state\":\"chat_envelopes\"}\n      1\n",
                                         "B {\"cmd\":\"wait\",\"limit_ms\":20000,\"text\":\"下次还去\"}",
                                         "\"text\":\"已设置1个提醒\"",
                                         "A {\"cmd\":\"wait\",\"limit_ms\":20000,\"text\":\"还有1天\"}",
                                         "\"text\":\"祝贺你们！\"",
                                         "\"text\":\"就是今天\"",
                                         "\"name\":\"album\"}\n      [\"",
                                         "\"name\":\"album\"}\n      [\"",
                                         "moatkeep.html?sex=M&num=3",
                                         "\"equals\":1,\"limit_ms\":20000,\"state\":\"game_unread\"}\n      1\n",
                                         "\"text\":\"请输入密码\"}",
                                         "\"name\":\"screen\"}\n      setting\n"};
  ASSERT_TRUE(markersInOrder(text, seen));
  EXPECT_TRUE(std::filesystem::exists(pictures / "contact.png"));
  // The lock code typed three times is never echoed; the portraits and the cover came from the
  // devserver's resource server.
  EXPECT_EQ(text.find("\"value\":5200"), std::string::npos) << text;
  EXPECT_NE(text.find("\"value\":\"(hidden)\""), std::string::npos) << text;

  // A's record shows the two photos A picked (the library's second and third, in the order saved),
  // the same ones every run.
  auto record = platform::Image::imageWithContentsOfFile(keptPicture(pictures, "A", "newRecord"));
  ASSERT_TRUE(record);
  platform::testing::expectMatchesGolden(*record,
                                         platform::testing::sourceDir() / "sim/tests/goldens/couple-day-record.png");

  auto reminder = platform::Image::imageWithContentsOfFile(keptPicture(pictures, "A", "THRemindTimeSettingController"));
  ASSERT_TRUE(reminder);
  platform::testing::expectMatchesGolden(*reminder,
                                         platform::testing::sourceDir() / "sim/tests/goldens/couple-day-reminder.png");
}

}  // namespace
