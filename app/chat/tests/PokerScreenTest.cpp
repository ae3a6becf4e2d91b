// The poke screen: the configuration it chooses (period items by priority, daily and one-off,
// over midnight, once a day; count items by threshold), the shake series with hearts drawn as a
// reviewed golden, and the poke sent to the devserver on loopback, delivered or refused.

#include <gtest/gtest.h>

#include "SNSLib/Config/THBizConfigLoader.h"
#include "SNSLib/Foundation/SLDateUtil.h"
#include "SNSLib/Foundation/SNSUserDefaultsUtil.h"
#include "SNSLib/Login/SNSLoginService.h"
#include "SNSLib/UI/SLTipView.h"
#include "SNSLib/tests/CgiLoopbackSupport.h"
#include "app/chat/model/THMessageDataBase.h"
#include "app/chat/poke/SNSShakeGestureManager.h"
#include "app/chat/poke/THHeartRainAnimation.h"
#include "app/chat/poke/THPokeInfoService.h"
#include "app/chat/poke/THPokerViewController.h"
#include "app/chat/service/THMessageSendService.h"
#include "app/chat/tests/ChatTestSupport.h"
#include "app/shell/THAccount.h"
#include "app/shell/THEnvConfig.h"
#include "app/shell/navigator/THViewControllerNavigator.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Random.h"
#include "platform/graphics/GraphicsSettings.h"
#include "platform/media/AudioServices.h"
#include "platform/media/MotionManager.h"
#include "platform/testing/GoldenImage.h"
#include "platform/testing/TestSupport.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/UITester.h"
#include "platform/ui/ViewRenderer.h"
#include "platform/ui/Window.h"

namespace {

using platform::Value;

// Parses text in the "yyyy-MM-dd HH:mm" form. A parse failure is recorded as a failure that names
// the text, but the helper still returns Date(0), so the caller keeps running instead of reading
// an empty optional.
platform::Date pokerAt(const std::string& text) {
  auto d = SLDateUtil::convertToDateFromString(text, "yyyy-MM-dd HH:mm");
  EXPECT_TRUE(d) << text;
  return d.value_or(platform::Date(0));
}

// Sends one server update holding two entries, under the controller's period key and its count
// key. Each entry wraps the parsed JSON as "items" with the same updateTime. The test fails if the
// loader refuses the update.
void pokerConfigs(const char* periods, const char* counts) {
  Value update = Value::emptyDictionary();
  auto entry = [](const char* json) {
    Value v = Value::emptyDictionary();
    // The JSON text must parse, because the result is dereferenced without a check.
    v.set("items", *platform::Json::parse(json));
    v.set("updateTime", 2000000000);
    return v;
  };
  update.set(THPokerViewController::kPeriodConfig, entry(periods));
  update.set(THPokerViewController::kCountConfig, entry(counts));
  ASSERT_TRUE(THBizConfigLoader::updateServerConfig(update));
}

class PokerConfigTest : public ::testing::Test {
 protected:
  // Resetting the loader both before and after each test means every test sees only the items it
  // installs.
  void SetUp() override { THBizConfigLoader::resetForTesting(); }
  void TearDown() override { THBizConfigLoader::resetForTesting(); }
};

// The expectations below show that higher priorities win: "day" (9) beats "morning" (1), and
// "morning" beats the unprioritised "wide". "bad" (99) and "garbled" (98) are never chosen, even
// at times their ranges would cover.
TEST_F(PokerConfigTest, PeriodsByPriorityDailyOneOffAndOnceADay) {
  pokerConfigs(R"({
    "morning": {"startTime": "07:00", "endTime": "09:00", "priority": 1, "text": "早安", "prompt": "早上好"},
    "night":   {"startTime": "23:00", "endTime": "01:00", "priority": "3", "text": "晚安"},
    "wide":    {"startTime": "06:00", "endTime": "10:00", "text": "醒了吗"},
    "day":     {"startTime": "2026-02-14 00:00", "endTime": "2026-02-15 00:00", "priority": 9, "text": "情人节"},
    "bad":     {"startTime": "7:00", "endTime": "09:00", "priority": 99},
    "garbled": {"startTime": "25:99", "endTime": "26:00", "priority": 98}
  })",
               "{}");
  // One lookup time and the key of the item expected there.
  struct Case {
    const char* at;
    const char* key;  // "" for none
  } cases[] = {
      {"2026-03-05 08:00", "morning"},                                // priority 1 before the unprioritised "wide"
      {"2026-03-05 09:30", "wide"},    {"2026-03-05 07:00", "wide"},  // starts are exclusive
      {"2026-03-05 23:30", "night"},   {"2026-03-06 00:30", "night"}, {"2026-03-06 01:00", ""},
      {"2026-03-05 12:00", ""},        {"2026-02-14 08:00", "day"},   {"2026-02-15 08:00", "morning"},
  };
  // Across midnight, "night" covers 23:30 and 00:30 but not 01:00, so an item's end time is not
  // covered either. On the day after the one-off "day", at 08:00, the daily "morning" applies
  // again.
  for (const auto& c : cases) {
    THPokerViewController screen;
    // A new controller is built for each case, so lastPokeDateKey reflects only this lookup.
    const Value item = screen.getPokePeriodConfig(pokerAt(c.at));
    // An empty key string means no item is expected at this time.
    if (*c.key == 0) {
      EXPECT_TRUE(item.isNull()) << c.at;
      continue;
    }
    ASSERT_TRUE(item.isDictionary()) << c.at;
    // The chosen item is identified by the key it would be marked under: the account-scoped
    // prefix, a comma and space, then the item's key.
    EXPECT_EQ(screen.lastPokeDateKey(), THPokeInfoService::accountKey("__PokePeriodPrefix__") + ", " + c.key) << c.at;
  }

  // Used today: the next item in order applies; used yesterday: it applies again.
  SNSUserDefaultsUtil::setDateValue(pokerAt("2026-03-05 07:30"),
                                    THPokeInfoService::accountKey("__PokePeriodPrefix__") + ", morning");
  // With "morning" marked at 07:30 the same day, the 08:00 lookup skips it and falls to "wide"
  // (its text is checked). Next day the mark is a day old, so "morning" wins again.
  THPokerViewController screen;
  EXPECT_EQ(screen.getPokePeriodConfig(pokerAt("2026-03-05 08:00"))["text"].string(), "醒了吗");
  EXPECT_EQ(screen.getPokePeriodConfig(pokerAt("2026-03-06 08:00"))["text"].string(), "早安");
}

// Count items are keyed by threshold, and the largest threshold not above the count wins. So 7
// gives "0", 10 gives "10" (a threshold counts as reached when equal), and 80 gives "50".
TEST_F(PokerConfigTest, CountItemsByTheLargestThresholdReached) {
  pokerConfigs("{}", R"({"0": {"text": "a"}, "10": {"text": "b"}, "50": {"text": "c|d", "imgUrl": "http://p/c"},
                        "maxPerDay": 50, "x": {"text": "never"}})");
  THPokerViewController screen;
  EXPECT_EQ(screen.getPokeCountConfig(7)["text"].string(), "a");
  EXPECT_EQ(screen.getPokeCountConfig(10)["text"].string(), "b");
  EXPECT_EQ(screen.getPokeCountConfig(80)["text"].string(), "c|d");
  // The same screen is used after the config is replaced. The null result for 3 (the old config
  // would have given "a") shows the controller reads the config at each call.
  THBizConfigLoader::resetForTesting();
  pokerConfigs("{}", R"({"5": {"text": "five"}, "10": {"text": "ten"}})");
  // There is no "0" threshold here, so a count of 3 reaches none of them and no item is returned.
  EXPECT_TRUE(screen.getPokeCountConfig(3).isNull());
}

// Each test here runs the real poke screen against the loopback backend.
class PokerScreenTest : public cgitest::CgiLoopbackTest {
 protected:
  void SetUp() override {
    // The loopback backend comes up first. Login, the chat store and the signed-in couple follow,
    // then a navigation stack with the bar hidden, with the navigator wrapping it and the tester
    // rooted on it.
    CgiLoopbackTest::SetUp();
    THBizConfigLoader::resetForTesting();
    platform::GraphicsSettings::setBundleDirectory(TWYN_RESOURCES_DIR);
    SNSLoginService::initServiceWithAppid(THEnvConfig::kServiceAppId, THEnvConfig::kAppName, "ua", "rel",
                                          THEnvConfig::kEnvType);
    chattest::installChatStore();
    chattest::logInCouple();
    THMessageSendService::sharedService();
    nav = std::make_shared<platform::NavigationController>(std::make_shared<platform::ViewController>());
    nav->setNavigationBarHidden(true);  // as the app's
    navigator = THViewControllerNavigator::initWithNavigationViewController(nav);
    tester.setRootViewController(nav);
    tester.pump();
  }
  // Teardown runs in reverse: config and graphics are reset before the loopback base is torn down.
  void TearDown() override {
    THBizConfigLoader::resetForTesting();
    platform::GraphicsSettings::resetForTesting();
    CgiLoopbackTest::TearDown();
  }
  // Opens the screen by the navigator identifier "poker" and pumps 0.1 s so the push settles. It
  // returns null if the current screen is not a THPokerViewController, which every caller asserts
  // against.
  std::shared_ptr<THPokerViewController> openPoker() {
    navigator->navigateWithIdentifier("poker", Value());
    tester.pump(0.1);
    return std::dynamic_pointer_cast<THPokerViewController>(navigator->currentViewController());
  }
  // Polls the condition for at most 15 seconds. Because of ClockMode::Real, that is wall-clock
  // time.
  bool waitFor(const std::function<bool()>& condition) { return tester.waitUntil(condition, std::chrono::seconds(15)); }
  // Returns the messages the backend holds for the couple of user 10001. coupleOf's result is
  // dereferenced, so each screen test first pairs 10001 with 10002.
  std::vector<CgiCoupleWorld::Message> serverLog() {
    return backend->withWorld([](CgiCoupleWorld& w) { return w.coupleOf(10001)->messages; });
  }
  // Real clock mode lets the screen's timers and the loopback replies advance while waitFor polls.
  platform::UITester tester{platform::UITester::ClockMode::Real};
  std::shared_ptr<platform::NavigationController> nav;
  std::shared_ptr<THViewControllerNavigator> navigator;
};

// n swings from rest give 2n counted shakes: 3 swings give 6 here, and 2 give 4 in the refusal and
// picture tests.
TEST_F(PokerScreenTest, AShakeSeriesSendsOnePokeAfterTheGesture) {
  backend->withWorld([](CgiCoupleWorld& w) {
    w.pair(10001, 10002);
    return 0;
  });
  pokerConfigs(R"({"all": {"startTime": "00:00", "endTime": "23:59", "text": "想你|念你", "imgUrl": "http://p/1",
                          "prompt": "今天也想你"}})",
               "{}");
  auto poker = openPoker();
  ASSERT_TRUE(poker);
  // The period item's prompt and its "start-end" range are shown on the screen.
  EXPECT_NE(tester.findByText("今天也想你"), nullptr) << tester.dump();
  EXPECT_NE(tester.findByText("00:00-23:59"), nullptr) << tester.dump();
  // While the screen waits for a gesture, the shake manager holds a live motion manager.
  EXPECT_TRUE(poker->shakeManager()->motionManager());
  // The info pane opens and closes with its button.
  auto pane = poker->view()->viewWithTag(THPokerViewController::kTagInfoPane);
  ASSERT_TRUE(pane);
  EXPECT_TRUE(pane->isHidden());
  ASSERT_TRUE(tester.tap(tester.findByTag(THPokerViewController::kTagInfo)));
  EXPECT_FALSE(pane->isHidden());
  ASSERT_TRUE(tester.tap(tester.findByTag(THPokerViewController::kTagInfo)));
  EXPECT_TRUE(pane->isHidden());

  // Three swings from rest: the first change begins the series and six more are counted, each
  // with hearts.
  platform::MotionFeed::feed({platform::MotionFeed::kResting});
  platform::MotionFeed::feedShake(3);
  // The series must be fully counted before the send: nothing reaches the server until the
  // vibration below marks the end.
  ASSERT_TRUE(waitFor([&] { return poker->numShaked() == 6; }));
  EXPECT_GE(THHeartRainAnimation::sharedAnimation()->heartOperationArry().size(), 6u);
  EXPECT_TRUE(serverLog().empty());
  ASSERT_TRUE(waitFor([&] { return platform::AudioServices::vibrationCount() == 1; }));
  // Once the series ends, the motion manager is released, so no second series can start while the
  // poke is in flight.
  EXPECT_FALSE(poker->shakeManager()->motionManager());
  // The per-account total and maximum both become 6 after a first series of six.
  EXPECT_EQ(SNSUserDefaultsUtil::intValueForKey(THPokeInfoService::accountKey(THPokeInfoService::kShakeCountKey)), 6);
  EXPECT_EQ(SNSUserDefaultsUtil::intValueForKey(THPokeInfoService::accountKey(THPokeInfoService::kMaxCountKey)), 6);
  ASSERT_TRUE(waitFor([&] { return !serverLog().empty(); }));
  auto log = serverLog();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].type, 4);
  // Poke text is "count|one of the '|'-separated texts|imgUrl". Which text is picked varies
  // between runs, so both are accepted.
  EXPECT_TRUE(log[0].text == "6|想你|http://p/1" || log[0].text == "6|念你|http://p/1") << log[0].text;
  // Delivered: the sent picture, the period used today.
  ASSERT_TRUE(waitFor([&] { return poker->view()->viewWithTag(THPokerViewController::kTagReturn)->isHidden(); }));
  // The "all" period is marked as used today only once delivery is confirmed. The refusal test
  // checks that a refused send leaves it unmarked.
  EXPECT_TRUE(SNSUserDefaultsUtil::dateValueForKey(THPokeInfoService::accountKey("__PokePeriodPrefix__") + ", all"));
  EXPECT_TRUE(poker->view()->viewWithTag(THPokerViewController::kTagStarBase)->isHidden());
  // A second later the screen gives way (towards the chat).
  ASSERT_TRUE(waitFor([&] { return navigator->currentViewController() != poker; }));
}

// chatRefusalsNext = 1 makes the backend refuse the next chat send, once, so the retry goes
// through.
TEST_F(PokerScreenTest, ARefusedPokeBringsTheTipAndANewChance) {
  backend->withWorld([](CgiCoupleWorld& w) {
    w.pair(10001, 10002);
    w.chatRefusalsNext = 1;
    return 0;
  });
  pokerConfigs(R"({"all": {"startTime": "00:00", "endTime": "23:59", "text": "想你"}})", "{}");
  auto poker = openPoker();
  ASSERT_TRUE(poker);
  platform::MotionFeed::feed({platform::MotionFeed::kResting});
  platform::MotionFeed::feedShake(1);
  ASSERT_TRUE(waitFor([&] {
    for (const auto& tip : tester.findAllByType<SLTipView>()) {
      if (tip->message() == THPokerViewController::kFailedTip) return true;
    }
    return false;
  })) << tester.dump();
  EXPECT_TRUE(serverLog().empty());
  // After a refusal, the return button is shown again, the hearts are cleared and the motion
  // manager is kept, so the user can shake again.
  EXPECT_FALSE(tester.findByTag(THPokerViewController::kTagReturn)->isHidden());
  EXPECT_TRUE(THHeartRainAnimation::sharedAnimation()->heartOperationArry().empty());
  EXPECT_TRUE(poker->shakeManager()->motionManager());
  EXPECT_FALSE(SNSUserDefaultsUtil::dateValueForKey(THPokeInfoService::accountKey("__PokePeriodPrefix__") + ", all"));

  // Shaking again sends, and the period is used only now.
  platform::MotionFeed::feed({platform::MotionFeed::kResting});
  platform::MotionFeed::feedShake(2);
  ASSERT_TRUE(waitFor([&] { return !serverLog().empty(); }));
  // With no imgUrl in the item, the last field is empty: 2 swings give count 4, then the text,
  // then nothing.
  EXPECT_EQ(serverLog()[0].text, "4|想你|");
  // The mark is written after delivery completes, so the test waits for it rather than checking at
  // once.
  ASSERT_TRUE(waitFor([&] {
    return SNSUserDefaultsUtil::dateValueForKey(THPokeInfoService::accountKey("__PokePeriodPrefix__") + ", all")
        .has_value();
  }));
}

// A poke made and left at once: it goes out after its delay without the screen, and is sent.
TEST_F(PokerScreenTest, APokeMadeAndLeftAtOnceIsStillSent) {
  backend->withWorld([](CgiCoupleWorld& w) {
    w.pair(10001, 10002);
    return 0;
  });
  // Empty period and count configs: the poke is still sent with no item chosen.
  pokerConfigs("{}", "{}");
  auto poker = openPoker();
  ASSERT_TRUE(poker);
  auto manager = poker->shakeManager();
  // Calls the shake delegate methods directly (begin, one shake, end) instead of feeding motion.
  poker->beginShakeWithManager(*manager);
  poker->shakedWithManager(*manager);
  poker->endShakeWithManager(*manager);
  nav->popViewControllerAnimated(false);
  std::weak_ptr<THPokerViewController> left = poker;
  poker.reset();
  tester.pump(0.1);
  // The controller is destroyed before the send shows up at the server, so the delayed send does
  // not depend on the screen staying alive.
  ASSERT_TRUE(left.expired());
  ASSERT_TRUE(waitFor([&] { return !serverLog().empty(); }));
  EXPECT_EQ(serverLog()[0].type, 4);
  // The local store holds exactly this one message. The same object is then polled until its state
  // becomes sent.
  auto pokes = THMessageDataBase::sharedDataBase()->allMessages().value_or(THMessageDataBase::Messages{});
  ASSERT_EQ(pokes.size(), 1u);
  ASSERT_TRUE(waitFor([&] { return pokes[0]->state() == kTHMessageStateSent; }));
}

// Leaving in the middle of a shake ends it: the frame timer stops, the hearts go, nothing is sent.
TEST_F(PokerScreenTest, LeavingInTheMiddleOfAShakeStopsTheHearts) {
  backend->withWorld([](CgiCoupleWorld& w) {
    w.pair(10001, 10002);
    return 0;
  });
  pokerConfigs("{}", "{}");
  auto poker = openPoker();
  ASSERT_TRUE(poker);
  auto manager = poker->shakeManager();
  // Begins a series and counts one shake, but never ends it.
  poker->beginShakeWithManager(*manager);
  poker->shakedWithManager(*manager);
  auto rain = THHeartRainAnimation::sharedAnimation();
  ASSERT_TRUE(rain->isFrameTimerRunning());
  ASSERT_FALSE(rain->heartOperationArry().empty());
  nav->popViewControllerAnimated(false);
  // Pumping 1.5 s after popping gives the screen time to stop the frame timer and drop the hearts.
  // No end call was made, so nothing is sent.
  tester.pump(1.5);
  EXPECT_FALSE(rain->isFrameTimerRunning());
  EXPECT_TRUE(rain->heartOperationArry().empty());
  EXPECT_TRUE(serverLog().empty());
}

// The totals in the user's defaults are the signed-in account's: the next account starts from none.
TEST(PokeTotalsTest, EachAccountKeepsItsOwnTotals) {
  // The account source reports signed in with uid "10001". accountKey appends "_" and the uid to
  // the base key.
  THAccount::setSource({[] { return true; }, [] { return std::optional<std::string>("10001"); }});
  const std::string first = THPokeInfoService::accountKey(THPokeInfoService::kShakeCountKey);
  EXPECT_EQ(first, std::string(THPokeInfoService::kShakeCountKey) + "_10001");
  SNSUserDefaultsUtil::setIntValue(6, first);
  THAccount::setSource({[] { return true; }, [] { return std::optional<std::string>("20001"); }});
  // A key never written reads as 0, so the second account starts from none while the first
  // account's 6 is untouched.
  EXPECT_EQ(SNSUserDefaultsUtil::intValueForKey(THPokeInfoService::accountKey(THPokeInfoService::kShakeCountKey)), 0);
  EXPECT_EQ(SNSUserDefaultsUtil::intValueForKey(first), 6);
}

// This test is not a fixture, so it installs and resets its own config and graphics settings.
TEST(PokerScreenPictureTest, HeartsRainWhileTheUserShakes) {
  platform::GraphicsSettings::setBundleDirectory(TWYN_RESOURCES_DIR);
  THBizConfigLoader::resetForTesting();
  chattest::installChatStore();
  chattest::logInCouple();
  // A fixed seed makes the randomised drawing repeat between runs, so the captured frame can match
  // the golden image.
  platform::Random::shared().seed(60);
  platform::UITester tester;
  auto poker = std::make_shared<THPokerViewController>();
  tester.setRootViewController(poker);
  tester.pump(0.5);
  // Two swings from rest: the gesture begins, then four shakes, each with a burst of hearts.
  platform::MotionFeed::feedShake(2, 2.5, 2);
  tester.pump(0.35);
  // Two swings give four counted shakes within the 0.35 s pumped.
  EXPECT_EQ(poker->numShaked(), 4);
  tester.pump(0.2);
  auto picture = platform::ViewRenderer::imageOfView(*tester.window(), 1);
  ASSERT_TRUE(picture);
  platform::testing::expectMatchesGolden(*picture,
                                         platform::testing::sourceDir() / "app/chat/tests/goldens/poke-rain.png");
  // The vibration that marks the end of the gesture arrives within the next 2 s.
  tester.pump(2);
  EXPECT_EQ(platform::AudioServices::vibrationCount(), 1);
  THBizConfigLoader::resetForTesting();
  platform::GraphicsSettings::resetForTesting();
}

}  // namespace
