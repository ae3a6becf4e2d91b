// The app host's app in-process: the launch hook (the app shell's way in) replaces the
// placeholder screen, and a host launches once.

#include <gtest/gtest.h>

#include "devserver/kyn/KynDevServer.h"
#include "devserver/orvo/OrvoLoginServer.h"
#include "devserver/world/DevWorld.h"
#include "platform/media/AudioOutput.h"
#include "platform/media/AudioSession.h"
#include "platform/testing/TestSupport.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/MenuController.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/UITester.h"
#include "platform/ui/ViewController.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Json.h"
#include "sim/host/HostApp.h"
#include "sim/host/HostCommands.h"

namespace {

using platform::Value;

// Each test gets a running DevWorld and host options that point at that world's login and kyn
// servers, with a fresh temporary folder for the host's files.
class HostAppTest : public ::testing::Test {
 protected:
  // ASSERT in SetUp stops the test if the world cannot start. The ports are copied only after
  // start(), since they are read from the servers the world is running.
  void SetUp() override {
    ASSERT_TRUE(world.start());
    options.folder = platform::testing::tempDir().string();
    options.endpoints.loginPort = world.loginServer()->port();
    options.endpoints.loginHttpPort = world.loginServer()->httpPort();
    options.endpoints.kynTcpPorts = world.kynServer()->tcpPorts();
    options.endpoints.kynHttpPorts = world.kynServer()->httpPorts();
  }
  void TearDown() override {
    // The hook is set through a static call, so it would reach the next test's host unless it is
    // cleared here.
    HostApp::setLaunchHook(nullptr);
    world.stop();
  }
  DevWorld world;
  HostApp::Options options;
};

TEST_F(HostAppTest, TheLaunchHookPutsTheAppInTheWindow) {
  // The hook builds the screen itself and gives it to the host's tester as the root. Launch
  // succeeded in this test with the hook returning true.
  HostApp::setLaunchHook([](HostApp& host, std::string*) {
    auto shell = std::make_shared<platform::ViewController>();
    auto label = std::make_shared<platform::Label>(platform::Rect(20, 40, 280, 30));
    label->setText("应用外壳");
    shell->view()->addSubview(label);
    host.tester().setRootViewController(shell);
    return true;
  });
  HostApp app(options);
  std::string error;
  ASSERT_TRUE(app.launch(&error)) << error;
  EXPECT_TRUE(app.tester().findByText("应用外壳"));
  // The placeholder's text is absent, so the hook's screen took the window instead of being added
  // beside it.
  EXPECT_FALSE(app.tester().findByText("登录"));
  EXPECT_EQ(app.state("screen"), Value("app"));
  // A second launch on the same host is refused and names the reason through the error string.
  EXPECT_FALSE(app.launch(&error));
  EXPECT_EQ(error, "already launched");
  app.shutDown();
}

// Before launch the screen state reads "none". Login is refused until launch and again with empty
// credentials, and "account" stays a null Value after that.
TEST_F(HostAppTest, WithoutAHookThePlaceholderAsksForTheLogin) {
  HostApp app(options);
  EXPECT_EQ(app.state("screen"), Value("none"));
  std::string error;
  EXPECT_FALSE(app.startLogin("10001", "x", &error));  // not launched
  ASSERT_TRUE(app.launch(&error)) << error;
  EXPECT_EQ(app.state("screen"), Value("login"));
  EXPECT_FALSE(app.startLogin("", "", &error));
  EXPECT_EQ(app.state("account"), Value());
  // An unknown state name gives an empty result rather than a null Value.
  EXPECT_FALSE(app.state("no such state"));
  platform::Application::sharedApplication()->setApplicationIconBadgeNumber(3);
  EXPECT_EQ(app.state("badge"), Value(3));
  // The badge lives on the shared application, so it is put back to zero before the next test.
  platform::Application::sharedApplication()->setApplicationIconBadgeNumber(0);
  app.shutDown();
}

// "ok", or the error a host command answers.
std::string answerOf(HostCommands& commands, const std::string& json) {
  // The command's JSON answer is reduced to one string, so a test can compare a failure by its
  // exact error text.
  auto answer = commands.handle(*platform::Json::parse(json));
  return answer["ok"] == Value(true) ? std::string("ok") : answer["error"].string();
}

// A screen with one of each thing the touch commands reach, and what each saw.
struct HostAppTouchScreen : platform::TextFieldDelegate {
  // The screen is made up front. The hook fills in the scroll view, button and field, and the
  // callbacks append to events and returns.
  std::shared_ptr<platform::ViewController> screen = std::make_shared<platform::ViewController>();
  std::shared_ptr<platform::ScrollView> scroll;
  std::shared_ptr<platform::Button> button;
  std::shared_ptr<platform::TextField> field;
  std::vector<std::string> events;
  int returns = 0;
  // Counts each Return the text field asks about, and lets it return.
  bool textFieldShouldReturn(platform::TextField&) override {
    ++returns;
    return true;
  }
};

TEST_F(HostAppTest, TheTouchCommandsDragHoldPressReturnAndPickAMenuEntry) {
  auto touch = std::make_shared<HostAppTouchScreen>();
  // The hook keeps its own shared pointer to the touch screen, so the screen and the views it
  // builds are still there when the commands run.
  HostApp::setLaunchHook([touch](HostApp& host, std::string*) {
    using platform::Rect;
    touch->scroll = std::make_shared<platform::ScrollView>(Rect(0, 20, 320, 200));
    // Commands address views by these tags: 1 is the scroll view, 2 the button and 3 the text
    // field.
    touch->scroll->setTag(1);
    touch->scroll->setContentSize({320, 1000});
    touch->screen->view()->addSubview(touch->scroll);
    touch->button = std::make_shared<platform::Button>(Rect(100, 300, 120, 44));
    touch->button->setTag(2);
    touch->screen->view()->addSubview(touch->button);
    // One target per touch event on the button, each recording its own label, so the order of
    // events can be checked.
    for (auto [event, name] : {std::pair{platform::ControlEvents::TouchDown, "down"},
                               std::pair{platform::ControlEvents::TouchUpInside, "up inside"},
                               std::pair{platform::ControlEvents::TouchUpOutside, "up outside"}}) {
      std::string label = name;
      touch->button->addTarget(touch.get(), [touch, label](const std::shared_ptr<platform::Control>&) {
        // Each event is stamped with the wall time cut to whole seconds, so hold lengths compare
        // exactly against the start time.
        touch->events.push_back(label + "@" + std::to_string(static_cast<int64_t>(platform::Clock::wallTime())));
      }, event);
    }
    touch->field = std::make_shared<platform::TextField>(Rect(20, 240, 280, 30));
    touch->field->setTag(3);
    touch->field->setDelegate(touch);
    touch->screen->view()->addSubview(touch->field);
    host.tester().setRootViewController(touch->screen);
    return true;
  });
  HostApp app(options);
  HostCommands commands(app, false);
  auto run = [&](const std::string& json) { return answerOf(commands, json); };
  ASSERT_EQ(run(R"({"cmd":"launch"})"), "ok");

  // A drag up scrolls the content up by about as much.
  EXPECT_EQ(run(R"({"cmd":"drag","tag":1,"dx":0,"dy":-150})"), "ok");
  // Only more than 100 is required for a drag of 150, since the scroll need not follow the finger
  // exactly.
  EXPECT_GT(touch->scroll->contentOffset().y, 100);
  // A drag far beyond the screen is answered with an error, not "ok".
  EXPECT_NE(run(R"({"cmd":"drag","tag":1,"dx":0,"dy":-99999})"), "ok");

  // A hold keeps the finger down for the seconds asked, on the manual clock.
  const auto start = static_cast<int64_t>(platform::Clock::wallTime());
  EXPECT_EQ(run(R"({"cmd":"hold","tag":2,"seconds":5})"), "ok");
  EXPECT_EQ(run(R"({"cmd":"hold","tag":2,"seconds":3,"release":"outside"})"), "ok");
  const std::vector<std::string> expected = {
      "down@" + std::to_string(start), "up inside@" + std::to_string(start + 5),
      "down@" + std::to_string(start + 5), "up outside@" + std::to_string(start + 8)};
  EXPECT_EQ(touch->events, expected);
  // An unknown release side and a negative length are both refused.
  EXPECT_NE(run(R"({"cmd":"hold","tag":2,"seconds":1,"release":"sideways"})"), "ok");
  EXPECT_NE(run(R"({"cmd":"hold","tag":2,"seconds":-1})"), "ok");

  EXPECT_EQ(run(R"({"cmd":"return","tag":3})"), "ok");
  EXPECT_EQ(touch->returns, 1);
  // Tag 2 is the button, which takes no Return, so the command fails.
  EXPECT_NE(run(R"({"cmd":"return","tag":2})"), "ok");

  // The field is first responder now: a menu may show over it.
  bool picked = false;
  // The menu controller is shared. pump() lets it show before menu_item looks for a title, and a
  // title it does not hold is refused.
  auto menu = platform::MenuController::sharedMenuController();
  menu->setMenuItems({{"复制", [&] { picked = true; }}});
  menu->setTargetRect(touch->field->bounds(), touch->field);
  menu->setMenuVisible(true);
  app.tester().pump();
  EXPECT_NE(run(R"({"cmd":"menu_item","title":"粘贴"})"), "ok");
  EXPECT_EQ(run(R"({"cmd":"menu_item","title":"复制"})"), "ok");
  EXPECT_TRUE(picked);
  app.shutDown();
  // Clears the shared menu's items and target so they do not reach other tests.
  platform::MenuController::resetForTesting();
}

TEST_F(HostAppTest, ADragOnAnAnimatingScrollViewWaitsForTheClock) {
  // A pull-to-refresh list animates its inset when a load starts and ends; on the manual clock the
  // animation lasts until the clock moves, and a finger would only move what lies behind the list.
  auto touch = std::make_shared<HostAppTouchScreen>();
  HostApp::setLaunchHook([touch](HostApp& host, std::string*) {
    touch->scroll = std::make_shared<platform::ScrollView>(platform::Rect(0, 20, 320, 300));
    touch->scroll->setTag(1);
    touch->scroll->setContentSize({320, 1000});
    touch->screen->view()->addSubview(touch->scroll);
    host.tester().setRootViewController(touch->screen);
    return true;
  });
  HostApp app(options);
  HostCommands commands(app, false);
  auto run = [&](const std::string& json) { return answerOf(commands, json); };
  ASSERT_EQ(run(R"({"cmd":"launch"})"), "ok");
  auto scroll = touch->scroll;
  // The inset animation lasts 0.2 s. Until the manual clock passes that, the drag is refused with
  // this exact message and the offset stays 0. Advancing 1 s ends the animation, and the same drag
  // then scrolls.
  platform::View::animateWithDuration(0.2, [scroll] { scroll->setContentInset(platform::EdgeInsets{60, 0, 0, 0}); });
  EXPECT_EQ(run(R"({"cmd":"drag","tag":1,"dx":0,"dy":-150})"), "the view is still animating: advance the clock first");
  EXPECT_EQ(touch->scroll->contentOffset().y, 0);
  EXPECT_EQ(run(R"({"cmd":"advance","seconds":1})"), "ok");
  EXPECT_EQ(run(R"({"cmd":"drag","tag":1,"dx":0,"dy":-150})"), "ok");
  EXPECT_GT(touch->scroll->contentOffset().y, 100);
  app.shutDown();
}

TEST_F(HostAppTest, AnAlertOverTheScreenEndsItsWaitAndIsNamedWhenItTakesATouch) {
  // A screen reached with an alert over it (a store that could not open, an answer with an error):
  // the wait for the screen ends on the alert, and a touch the alert takes names it.
  auto touch = std::make_shared<HostAppTouchScreen>();
  HostApp::setLaunchHook([touch](HostApp& host, std::string*) {
    // The button covers the whole 320×480 screen, so a tap at tag 2 fails only if something covers
    // it.
    touch->button = std::make_shared<platform::Button>(platform::Rect(0, 0, 320, 480));
    touch->button->setTag(2);
    touch->screen->view()->addSubview(touch->button);
    host.tester().setRootViewController(touch->screen);
    return true;
  });
  HostApp app(options);
  HostCommands commands(app, false);
  auto run = [&](const std::string& json) { return answerOf(commands, json); };
  ASSERT_EQ(run(R"({"cmd":"launch"})"), "ok");
  EXPECT_EQ(run(R"({"cmd":"wait","state":"screen","equals":"app","limit_ms":20000})"), "ok");

  auto alert = std::make_shared<platform::AlertView>("错误", "数据出错了", std::weak_ptr<platform::AlertViewDelegate>(),
                                                     std::string("确定"));
  alert->show();
  // pump() puts the alert on screen before the wait, so the wait ends on the alert's message
  // rather than passing.
  app.tester().pump();
  EXPECT_EQ(run(R"({"cmd":"wait","state":"screen","equals":"app","limit_ms":20000})"),
            "an alert appeared on screen \"app\": \"数据出错了\"");
  EXPECT_EQ(run(R"({"cmd":"tap","tag":2})"), "tap did not reach the view: an alert covers it: \"数据出错了\"");
  // Tapping the alert's button by its text dismisses it. After that the wait and the tap on tag 2
  // both succeed again.
  EXPECT_EQ(run(R"({"cmd":"tap","text":"确定"})"), "ok");
  EXPECT_EQ(run(R"({"cmd":"wait","state":"screen","equals":"app","limit_ms":20000})"), "ok");
  EXPECT_EQ(run(R"({"cmd":"tap","tag":2})"), "ok");
  app.shutDown();
}

TEST_F(HostAppTest, TheAudioStateCountsEachPlayersSoundAndItsLength) {
  HostApp app(options);
  // Reads a fresh audio state on each call, so every check sees the sink's writes so far.
  auto audio = [&] { return *app.state("audio"); };
  EXPECT_EQ(audio()["sounds"], Value(0));
  const std::vector<int16_t> second(8000, 100);
  // The sink is given the addresses of a and b. Their values are the same, but "sounds" reaches 2,
  // so the two addresses count as two players.
  const int a = 0, b = 0;
  auto sink = platform::AudioOutput::sink();
  ASSERT_TRUE(sink);
  // Player a: 8000 samples at 8000 Hz mono is 1 s, and 4000 more is 0.5 s, so its length is 1.5.
  // Player b: 8000 samples at 16000 Hz in 2 channels is 8000/16000/2 = 0.25 s, which "seconds"
  // reports.
  sink->write(&a, 8000, 1, second);
  sink->write(&a, 8000, 1, std::span(second).first(4000));
  sink->write(&b, 16000, 2, second);
  EXPECT_EQ(audio()["sounds"], Value(2));
  EXPECT_EQ(*app.state("audio_sounds"), Value(2));
  EXPECT_EQ(audio()["lengths"].at(0), Value(1.5));
  EXPECT_EQ(audio()["seconds"], Value(0.25));
  // With the playback category set, the audio state reports the loudspeaker route.
  platform::AudioSession::sharedInstance().setCategory(platform::AudioSession::kCategoryPlayback);
  EXPECT_EQ(audio()["route"], Value("loudspeaker"));
  EXPECT_EQ(audio()["category"], Value(platform::AudioSession::kCategoryPlayback));
  // Both audio singletons are reset so their counts and category do not reach other tests.
  platform::AudioOutput::resetForTesting();
  platform::AudioSession::resetForTesting();
}

}  // namespace
