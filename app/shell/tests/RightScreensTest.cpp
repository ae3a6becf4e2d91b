// The visibility-rights screens against the devserver on loopback: the overview's texts, the
// love-state and visit screens' marks, partner text and last-modified line, refused and -61201
// sets, fetch failures and invalid levels, and the first-run screen from the login screen's
// routing to home.

#include "SNSLib/tests/CgiLoopbackSupport.h"

#include "SNSLib/Foundation/SNSUserDefaultsUtil.h"
#include "SNSLib/Login/SNSLoginService.h"
#include "SNSLib/Request/SNSRequestService.h"
#include "SNSLib/UI/SLTipView.h"
#include "app/shell/THAccount.h"
#include "app/shell/THEnvConfig.h"
#include "app/shell/extras/THShellText.h"
#include "app/shell/extras/THIntroduceUtil.h"
#include "app/shell/home/THDataCenter.h"
#include "app/shell/home/THHomeInfoService.h"
#include "app/shell/login/THLoginViewController.h"
#include "app/shell/navigator/THViewControllerNavigator.h"
#include "app/shell/rights/THRightInfoService.h"
#include "app/shell/rights/THRightScreens.h"
#include "app/shell/screens/THShellScreens.h"
#include "platform/foundation/Json.h"
#include "platform/ui/Application.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/UITester.h"
#include "platform/ui/Window.h"
#include "platform/testing/TestSupport.h"
#include "platform/testing/GoldenImage.h"
#include "platform/ui/ViewRenderer.h"

namespace {

using platform::Value;

// Runs on the real clock, with 10001 paired to 10002 and the navigator at the login screen; each
// test pushes its rights screen above that.
class RightScreensTest : public cgitest::CgiLoopbackTest {
 protected:
  // Screens are registered before the navigator is asked for "login"; the pairing gives 10001 a
  // couple record, which the house-level cases read through coupleOf.
  void SetUp() override {
    CgiLoopbackTest::SetUp();
    THShellScreens::registerScreens();
    SNSLoginService::initServiceWithAppid(THEnvConfig::kServiceAppId, THEnvConfig::kAppName, "ua", "rel",
                                          THEnvConfig::kEnvType);
    THAccount::setSource({[] { return true; }, [] { return std::optional<std::string>("10001"); }});
    backend->withWorld([](CgiCoupleWorld& world) {
      world.pair(10001, 10002);
      return 0;
    });
    // The intro pictures were seen long ago.
    SNSUserDefaultsUtil::setBoolValue(true, THIntroduceUtil::kNewUserIntroShownKey);
    SNSUserDefaultsUtil::setBoolValue(true, THIntroduceUtil::kNewFeatureIntroShownKey);
    nav = std::make_shared<platform::NavigationController>(std::make_shared<platform::ViewController>());
    navigator = THViewControllerNavigator::initWithNavigationViewController(nav);
    tester.setRootViewController(nav);
    // The first-run test takes the login screen from the navigator's current screen, so it must be
    // on screen after SetUp.
    navigator->navigateWithIdentifier("login", Value());
    tester.pump();
  }
  // Pushes without animation and pumps 0.2 s; the screen's fetch may still be pending on return,
  // so callers wait for the table to show.
  template <typename T>
  std::shared_ptr<T> open() {
    auto screen = std::make_shared<T>();
    nav->pushViewController(screen, false);
    tester.pump(0.2);
    return screen;
  }
  // Fifteen seconds of real time, since the tester runs on the real clock.
  bool waitFor(const std::function<bool()>& condition) {
    return tester.waitUntil(condition, std::chrono::seconds(15));
  }
  // Pumps half a second to let the screen settle, renders the whole window at scale 1 and compares
  // it with the file of that name under app/shell/tests/data.
  void expectGolden(const char* name) {
    tester.pump(0.5);
    auto picture = platform::ViewRenderer::imageOfView(*tester.window(), 1);
    ASSERT_TRUE(picture);
    platform::testing::expectMatchesGolden(*picture,
                                           platform::testing::sourceDir() / "app/shell/tests/data" / name);
  }
  // Matches any tip on the window with exactly this message, not only the newest.
  bool waitForTip(const std::string& text) {
    return waitFor([&] {
      for (const auto& tip : tester.findAllByType<SLTipView>()) {
        if (tip->message() == text) return true;
      }
      return false;
    });
  }
  // Without this an older tip could satisfy the next waitForTip or break a no-tip check.
  void clearTips() {
    for (const auto& tip : tester.findAllByType<SLTipView>()) tip->removeFromSuperview();
    tester.pump();
  }
  // Only int32_t fields can be read this way.
  int32_t world(const std::function<int32_t(CgiCoupleWorld&)>& read) { return backend->withWorld(read); }
  // Calls the table delegate directly for section 0, without a touch on the cell.
  void tapRow(const std::shared_ptr<THRightScreen>& screen, int64_t row) {
    screen->tableViewDidSelectRowAtIndexPath(*screen->infoTable(), platform::IndexPath{0, row});
  }
  // Waits for one set request to be answered and its busy tip gone.
  void waitForSet(size_t before) {
    ASSERT_TRUE(waitFor([&] { return backend->requestCount("twyn_authority_set") > before; }));
    ASSERT_TRUE(waitFor([&] {
      for (const auto& tip : tester.findAllByType<SLTipView>()) {
        if (tip->message() == THRightScreen::kSubmittingText) return false;
      }
      return true;
    }));
    tester.pump(0.1);
  }

  // Real clock: waits count real seconds and the set requests run at network pace.
  platform::UITester tester{platform::UITester::ClockMode::Real};
  std::shared_ptr<platform::NavigationController> nav;
  std::shared_ptr<THViewControllerNavigator> navigator;
};

// Love-state level 4 and house level 3 each map to one label text; both are checked and the
// picture is compared.
TEST_F(RightScreensTest, OverviewShowsBothRightsAndFailsClearly) {
  backend->withWorld([](CgiCoupleWorld& w) {
    w.user(10001)->loveStateLevel = 4;
    w.coupleOf(10001)->houseLevel = 3;
    return 0;
  });
  auto overview = open<THAuthorityInfoViewController>();
  ASSERT_TRUE(waitFor([&] { return !overview->infoTable()->isHidden(); }));
  EXPECT_EQ(overview->stateSeeAuthorityLabel()->text(), "仅情侣彼此可见");
  EXPECT_EQ(overview->visitAuthorityLabel()->text(), "回答问题可访问");
  expectGolden("rights_overview.png");
  // Tapping the love-state row opens its screen.
  overview->tableViewDidSelectRowAtIndexPath(*overview->infoTable(), platform::IndexPath{0, 0});
  tester.pump(0.5);
  EXPECT_NE(std::dynamic_pointer_cast<THStateSeeAuthorityViewController>(nav->topViewController()), nullptr);
  // Back to the login screen, so each case below pushes a fresh overview above it.
  nav->popViewControllerAnimated(false);
  tester.pump(0.2);

  // A refused fetch and an answer with an invalid level: the tip, the table left as it was.
  struct Case {
    const char* name;
    CgiReply reply;
    const char* stateText;
    const char* visitText;
  };
  // Each case ends in the failure tip with the table hidden, but a right that is valid still fills
  // its own label: level 2 of the house fills the visit text while the invalid level 3 leaves the
  // state text empty, and the other way round when the house right is an array.
  const Case cases[] = {
      {"refused", CgiReply::error(1005, "busy"), "", ""},
      {"invalid love-state level",
       CgiReply::ok(platform::Json::parse(R"({"houseAuthority":{"level":2},"profile":{"user":{"level":3}}})").value()),
       "", "仅情侣和好友可访问"},
      {"house right not an object",
       CgiReply::ok(platform::Json::parse(R"({"houseAuthority":[2],"profile":{"user":{"level":2}}})").value()),
       "仅情侣和好友可见", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Replaces the backend's answer for every later fetch; each case's reply is copied into its
    // handler.
    backend->setHandler("twyn_authority_get", [reply = c.reply](const CgiRequest&, CgiCoupleWorld&) { return reply; });
    auto screen = open<THAuthorityInfoViewController>();
    ASSERT_TRUE(waitForTip(THRightScreen::kFetchFailedText));
    EXPECT_TRUE(screen->infoTable()->isHidden());
    EXPECT_EQ(screen->stateSeeAuthorityLabel()->text(), c.stateText);
    EXPECT_EQ(screen->visitAuthorityLabel()->text(), c.visitText);
    clearTips();
    // No pump here; the next open<T>() pumps.
    nav->popViewControllerAnimated(false);
  }
}

// A fetch withdrawn before its answer (every request is withdrawn at a relogin) did not fail: no tip.
TEST_F(RightScreensTest, AWithdrawnFetchShowsNoFailure) {
  // The server refuses: only the withdrawal keeps the tip away.
  backend->setHandler("twyn_authority_get",
                      [](const CgiRequest&, CgiCoupleWorld&) { return CgiReply::error(1005, "busy"); });
  // Holding the replies keeps the fetch in flight until it has been cancelled.
  server->heldReplies().hold(THRightInfoService::kCommand);
  auto screen = open<THAuthorityInfoViewController>();
  // The request must be held before the cancel, or the cancel would have nothing to withdraw.
  ASSERT_TRUE(waitFor([&] { return !server->heldReplies().held().empty(); }));
  SNSRequestService::sharedService()->cancelAllRequest();
  // Holding stops before the release, so no reply is held again; the released refusal arrives
  // after the cancel.
  server->heldReplies().stopHolding();
  server->heldReplies().releaseAll();
  tester.pump(0.5);
  EXPECT_EQ(tester.findByText(THRightScreen::kFetchFailedText), nullptr);
}

TEST_F(RightScreensTest, LoveStateScreenSetsAtOnceAndPutsTheMarkBackWhenRefused) {
  backend->withWorld([](CgiCoupleWorld& w) {
    w.user(10002)->loveStateLevel = 2;
    return 0;
  });
  // With no level of its own set the screen shows level 1, three rows, and the partner's level 2
  // in its line.
  auto screen = open<THStateSeeAuthorityViewController>();
  ASSERT_TRUE(waitFor([&] { return !screen->infoTable()->isHidden(); }));
  EXPECT_EQ(screen->shownLevel(), 1);
  EXPECT_EQ(screen->pairStateLabel()->text(), "TA的恋爱状态外显设置：仅情侣和好友可见");
  EXPECT_EQ(screen->infoTable()->numberOfRowsInSection(0), 3);

  // Row 2 is level 4: set at once.
  size_t before = backend->requestCount("twyn_authority_set");
  tapRow(screen, 2);
  // The mark moves at the tap, before the answer; marryOpenState changes only once the set is
  // accepted.
  EXPECT_EQ(screen->shownLevel(), 4);
  waitForSet(before);
  EXPECT_EQ(screen->marryOpenState(), 4);
  EXPECT_EQ(world([](CgiCoupleWorld& w) { return w.user(10001)->loveStateLevel; }), 4);
  // The current level again sends nothing.
  before = backend->requestCount("twyn_authority_set");
  // Tapping the current level again sends nothing; the count is checked after 0.3 s.
  tapRow(screen, 2);
  tester.pump(0.3);
  EXPECT_EQ(backend->requestCount("twyn_authority_set"), before);

  // Refused: the mark goes back to the accepted level and the tip says so.
  backend->withWorld([](CgiCoupleWorld& w) { return w.authorityRefusalsNext = 1; });
  before = backend->requestCount("twyn_authority_set");
  tapRow(screen, 0);
  waitForSet(before);
  EXPECT_TRUE(waitForTip(THRightScreen::kSetFailedText));
  // Both the mark and the accepted level are back at 4.
  EXPECT_EQ(screen->shownLevel(), 4);
  EXPECT_EQ(screen->marryOpenState(), 4);
  clearTips();

  // The server already holds the level (-61201): taken as accepted.
  backend->withWorld([](CgiCoupleWorld& w) {
    // The backend already holds level 2 when row 1 asks for level 2, which is what brings the
    // -61201 answer.
    w.user(10001)->loveStateLevel = 2;
    return 0;
  });
  before = backend->requestCount("twyn_authority_set");
  tapRow(screen, 1);
  waitForSet(before);
  EXPECT_EQ(screen->marryOpenState(), 2);
  EXPECT_EQ(screen->shownLevel(), 2);
  // Taken as accepted, so no tip of any kind remains.
  EXPECT_TRUE(tester.findAllByType<SLTipView>().empty());

  // A partner level that is none leaves the partner's line empty; back to the foreground refetches.
  backend->withWorld([](CgiCoupleWorld& w) {
    w.user(10002)->loveStateLevel = 3;
    return 0;
  });
  before = backend->requestCount("twyn_authority_get");
  // Posting the app's did-become-active notification makes the screen fetch again.
  platform::NotificationCenter::defaultCenter().postNotificationName(platform::Application::kDidBecomeActiveNotification);
  ASSERT_TRUE(waitFor([&] { return backend->requestCount("twyn_authority_get") > before; }));
  ASSERT_TRUE(waitFor([&] { return screen->pairStateLabel()->text().empty(); }));
}

TEST_F(RightScreensTest, VisitScreenQuestionRowAndLastChange) {
  backend->withWorld([](CgiCoupleWorld& w) {
    auto* couple = w.coupleOf(10001);
    couple->houseLevel = 3;
    couple->houseLevelNick = "小葵";
    couple->houseLevelTime = 1767225600 + 12 * 3600;  // 2026-01-01 noon
    return 0;
  });
  // Level 3 shows four rows, the extra one being the question row.
  auto screen = open<THVisitAuthorityViewController>();
  ASSERT_TRUE(waitFor([&] { return !screen->infoTable()->isHidden(); }));
  EXPECT_EQ(screen->visitState(), 3);
  EXPECT_EQ(screen->shownLevel(), 3);
  EXPECT_EQ(screen->infoTable()->numberOfRowsInSection(0), 4);
  EXPECT_EQ(screen->lastModifyLabel()->text(), "最后修改： 小葵  2026年1月1日");
  expectGolden("rights_visit.png");

  // Changed to level 2: the question row stays until the next fetch.
  const size_t before = backend->requestCount("twyn_authority_set");
  // Row 1 sets level 2, yet the four rows stay until the screen fetches again.
  tapRow(screen, 1);
  waitForSet(before);
  EXPECT_EQ(screen->visitState(), 2);
  EXPECT_EQ(screen->infoTable()->numberOfRowsInSection(0), 4);
  // Called directly to trigger that refetch; the rows then drop to three.
  screen->viewWillAppear(false);
  ASSERT_TRUE(waitFor([&] { return screen->infoTable()->numberOfRowsInSection(0) == 3; }));
  // Checks only the start of the line: after the change the last modifier is the signed-in user,
  // and the date is that of the real change.
  EXPECT_EQ(screen->lastModifyLabel()->text().rfind("最后修改： 阿远  ", 0), 0u);
}

// A nick longer than eight characters is cut to eight plus "...", the emoji counting as one. A
// number nick is taken as its text, a time that is not a number leaves the date empty after the
// two spaces, and an empty or missing nick empties the whole line.
TEST(RightVisitLineTest, NicksAreCutAtEightCharactersAndTimesMayBeMissing) {
  struct Case {
    const char* json;
    const char* line;
  };
  const Case cases[] = {
      {R"({"nick":"一二三四五六七八","time":1767268800})", "最后修改： 一二三四五六七八  2026年1月1日"},
      {R"({"nick":"一二三四五六七八九","time":1767268800})", "最后修改： 一二三四五六七八...  2026年1月1日"},
      {R"({"nick":"abcdefgh😀x"})", "最后修改： abcdefgh...  "},
      {R"({"nick":"小葵"})", "最后修改： 小葵  "},
      {R"({"nick":10002,"time":"1767268800"})", "最后修改： 10002  "},
      {R"({"nick":"","time":1767268800})", ""},
      {R"({"time":1767268800})", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    EXPECT_EQ(THVisitAuthorityViewController::lastModifyText(platform::Json::parse(c.json).value()), c.line);
  }
}

// Texts cut for display come out as valid UTF-8: a malformed byte reads as U+FFFD and counts as
// one character, so the cut may hold more bytes than the text it was taken from.
TEST(ShellTextPrefixTest, MalformedBytesReadAsReplacementCharacters) {
  struct Case {
    std::string text;
    size_t characters;
    std::string shown;
    bool cut;
  };
  // First case: eight bytes give eight characters, since 0xfc, 0x8c and 0xda each read as one
  // U+FFFD of three bytes, so the result holds 4 + 3 + 1 + 3 + 3 = 14 bytes and the ':' is cut.
  const Case cases[] = {
      {std::string("0\0\0\x7f\xfc" "D\x8c\xda:", 9), 8,
       std::string("0\0\0\x7f\uFFFD" "D\uFFFD\uFFFD", 14), true},
      {"ab\xff", 8, "ab\uFFFD", false},
      {"\xe4\xb8", 1, "\uFFFD", true},
      {"abcdefgh😀x", 9, "abcdefgh😀", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    // The explicit lengths 9 and 14 keep the embedded zero bytes.
    const auto prefix = THShellTextPrefixOfCharacters(c.text, c.characters);
    EXPECT_EQ(prefix.text, c.shown);
    EXPECT_EQ(prefix.cut, c.cut);
  }
}

// A paired user whose appAuthFlag is 1 is sent to the first-run rights screen once the login
// completes.
TEST_F(RightScreensTest, FirstRunScreenFromTheLoginRoutingToHome) {
  backend->withWorld([](CgiCoupleWorld& w) {
    w.user(10001)->state = CgiCoupleWorld::kPaired;
    w.user(10001)->appAuthFlag = 1;
    return 0;
  });
  auto login = std::dynamic_pointer_cast<THLoginViewController>(navigator->currentViewController());
  ASSERT_NE(login, nullptr);
  auto service = SNSLoginService::sharedService();
  // The login service is filled in by hand and the success callback called directly, with no login
  // request.
  service->setIsLogin(true);
  service->setUin("10001");
  service->setAccount("10001");
  login->serviceDidLoginSuccess();
  ASSERT_TRUE(waitFor([&] {
    return std::dynamic_pointer_cast<THStartRightSettingViewController>(nav->topViewController()) != nullptr;
  }));
  auto screen = std::dynamic_pointer_cast<THStartRightSettingViewController>(nav->topViewController());
  tester.pump(0.5);
  EXPECT_EQ(screen->shownLevel(), 1);
  ASSERT_NE(tester.findByText("阿远"), nullptr);
  ASSERT_NE(tester.findByText("小葵"), nullptr);
  expectGolden("rights_first_run.png");

  // A row only moves the mark; a refused confirmation returns to level 1.
  size_t before = backend->requestCount("twyn_authority_set");
  // On this screen a row only moves the mark; the request count is unchanged.
  tapRow(screen, 2);
  tester.pump(0.2);
  EXPECT_EQ(backend->requestCount("twyn_authority_set"), before);
  EXPECT_EQ(screen->shownLevel(), 4);
  backend->withWorld([](CgiCoupleWorld& w) { return w.authorityRefusalsNext = 1; });
  screen->submitSelectState();
  // `before` still holds, because the tap sent nothing.
  waitForSet(before);
  EXPECT_TRUE(waitForTip(THRightScreen::kSetFailedText));
  // Refused: back to level 1, both the mark and the accepted level.
  EXPECT_EQ(screen->shownLevel(), 1);
  EXPECT_EQ(screen->marryOpenState(), 1);
  clearTips();

  // Accepted: the main page is loaded again and, no longer asking, routes home.
  tapRow(screen, 2);
  // Read again after the refused set, so only the next request counts.
  before = backend->requestCount("twyn_authority_set");
  screen->submitSelectState();
  waitForSet(before);
  // Accepted: the main page is fetched again and routes home.
  ASSERT_TRUE(waitFor([&] { return navigator->currentViewControllerIdentifier() == std::optional<std::string>("home"); }));
  EXPECT_EQ(world([](CgiCoupleWorld& w) { return w.user(10001)->loveStateLevel; }), 4);
  // The backend holds level 4 and has cleared the first-run flag.
  EXPECT_EQ(world([](CgiCoupleWorld& w) { return w.user(10001)->appAuthFlag; }), 0);
}

}  // namespace
