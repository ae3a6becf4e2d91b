// The couple chat played against a devserver process and two app hosts: a text with an emoji, a
// voice message the partner plays, a too-short recording, a favourite with its envelope, a refused
// text sent again from the sheet, a picture and a big emoji of an installed package, a poke's
// heart rain, and the list emptied in the background and filled again. Both chats are drawn as
// their reviewed goldens.

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "platform/graphics/Image.h"
#include "platform/testing/GoldenImage.h"
#include "platform/testing/TestSupport.h"
#include "sim/harness/ScriptRunner.h"
#include "sim/tests/ScriptPictures.h"

namespace {

TEST(TwoHostChat, TheCoupleChatsEndToEnd) {
  const auto script =
      scriptFromRepositoryRoot(platform::testing::sourceDir(), platform::testing::tempDir(), "chat.twyn");
  const auto pictures = platform::testing::tempDir() / "pictures";
  std::ostringstream out;
  ScriptRunner::Options options;
  options.pictures = pictures;
  ASSERT_EQ(runScriptFile(script.string(), out, options), 0) << out.str();
  const std::string text = out.str();

  // In this order: B's chat shows A's text; A's voice went out with its uploaded clip's id; B's
  // phone played the arrival sounds and then the 1.5 s clip fetched from the upload server; the
  // short hold sent nothing (still two messages); B's envelope flew; the refused text was sent
  // again; B's chat has A's picture (the fifth message) and A's big emoji (the sixth); the poke
  // rained its hearts; B's list was dropped in the background and filled again in the foreground.
  const std::vector<std::string> seen = {"\"content\":\"晚上一起吃饭吗[em]e100[/em]\"",
                                         "\\\"type\\\":\\\"audio\\\"",
                                         "\"name\":\"audio\"}\n      {\"category\"",
                                         "\"lengths\":[0.5,0.5,1.5]",
                                         "\"name\":\"chat_messages\"}\n      2\n",
                                         "\"state\":\"chat_envelopes\"}\n      1\n",
                                         "\"state\":\"chat_failed\"}\n      0\n",
                                         "\"name\":\"chat_messages\"}\n      5\n",
                                         "\"name\":\"chat_messages\"}\n      6\n",
                                         "\"name\":\"chat_hearts\"}\n      6\n",
                                         "\"rows\":null",
                                         "\"rows\":\"LTMMMMMMM\""};
  ASSERT_TRUE(markersInOrder(text, seen));

  expectKeptPicturesMatchGoldens(pictures, platform::testing::sourceDir() / "sim" / "tests" / "goldens",
                                 {{"A", "chat-a"}, {"B", "chat-b"}});
}

}  // namespace
