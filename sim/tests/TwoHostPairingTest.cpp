// Two people pair their apps: the pairing script played against a devserver process and two app
// hosts running the app shell, each driven by touch. Every step must work (the script stops at the
// first that does not); B parts through its own basic settings; the screens' trees come in the
// order the people saw them, and B's inviter
// list (with A's portrait), A's friend picker (with the friends' portraits) and A's sent screen are
// drawn as their reviewed goldens.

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

TEST(TwoHostPairing, InviteAcceptPartAndRefuseReachTheOtherApp) {
  const auto script = platform::testing::sourceDir() / "sim" / "scripts" / "pairing.twyn";
  const auto pictures = platform::testing::tempDir() / "pictures";
  std::ostringstream out;
  ScriptRunner::Options options;
  options.pictures = pictures;
  ASSERT_EQ(runScriptFile(script.string(), out, options), 0) << out.str();
  const std::string text = out.str();

  // What each step showed, in order.
  const std::vector<std::string> seen = {
      // A without a partner: the invitation screen, then the sent screen naming B.
      "A {\"cmd\":\"tree\"}", "text=\"邀请另一半\"", "text=\"0\" tag=7202", "text=\"邀请已发出\"",
      "text=\"小雨(10004)\" tag=7213",
      // B without a partner, one invitation received; the list names A.
      "B {\"cmd\":\"tree\"}", "text=\"1\" tag=7202", "text=\"阿林\"", "text=\"(10003)\"", "text=\"接受\" tag=7251",
      "text=\"收到的邀请\"",
      // B accepts: B's home; A's success screen by push 20, then A's home.
      "10004_10003", "text=\"小雨\" tag=300", "text=\"阿林\" tag=309", "text=\"邀请成功\"", "text=\"TA接受了你的邀请",
      "10003_10004", "text=\"阿林\" tag=300", "text=\"小雨\" tag=309",
      // B parts from its basic settings and lands on the invitation screen; A's alert by push 21,
      // A back on the invitation screen; both main pages say unpaired.
      "text=\"基本设置\"", "您确认与阿林 (10003)解除关系？", "\"sheet_button\"", "B {\"cmd\":\"wait\"", "invite\n",
      "小雨(10004)已经解除了和您的情侣关系", "\"alert_button\"", "invite\n", "\"pair_state\"", "\"pair_state\"",
      // A invites again; B comes back to its app and finds the invitation; B refuses; A is told
      // by push 22 on the rejection screen.
      "inviteSended\n", "B {\"cmd\":\"foreground\"}", "invite\n", "inviteList\n", "\"tag\":7252", "sections=0",
      "reject\n", "text=\"邀请被拒绝\"", "text=\"小雨(10004)\" tag=7213",
      "text=\"很遗憾，TA没有接受你的邀请\" tag=7241", "done\n"};
  ASSERT_TRUE(markersInOrder(text, seen));

  expectKeptPicturesMatchGoldens(pictures, platform::testing::sourceDir() / "sim" / "tests" / "goldens",
                                 {{"B", "inviters"}, {"A", "sent"}, {"A", "friends"}});
  // Every render is kept under a name of its own (host and step), with the run's contact sheet.
  for (const auto& [host, name] :
       {std::pair{"A", "invite"}, {"A", "success"}, {"A", "home-a"}, {"B", "home-b"}, {"A", "rejected"}}) {
    EXPECT_TRUE(platform::Image::imageWithContentsOfFile(keptPicture(pictures, host, name))) << name;
  }
  size_t kept = 0;
  for (const auto& entry : std::filesystem::directory_iterator(pictures))
    kept += entry.path() != pictures / "contact.png";
  EXPECT_EQ(kept, 8u);
  auto sheet = platform::Image::imageWithContentsOfFile(pictures / "contact.png");
  ASSERT_TRUE(sheet);
  EXPECT_GT(sheet->pixelWidth(), 600);
}

}  // namespace
