// The login screen's version check and introductions, and the system pushes, against the
// devserver on loopback on the manual clock: the update alert and its postponement, the forced
// update, the install date read back, the intro series chosen at appearance, and pushes 100 and
// 101 sent by the devserver over the long connection.

#include "SNSLib/tests/CgiLoopbackSupport.h"

#include <filesystem>

#include "SNSLib/Foundation/SNSUserDefaultsUtil.h"
#include "SNSLib/Login/SNSLoginService.h"
#include "SNSLib/Service/THDateUtil.h"
#include "app/shell/THAccount.h"
#include "app/shell/THEnvConfig.h"
#include "app/shell/extras/THIntroduceUtil.h"
#include "app/shell/extras/THIntroduceViewController.h"
#include "app/shell/home/THDataCenter.h"
#include "app/shell/home/THHomeInfoService.h"
#include "app/shell/login/THLoginViewController.h"
#include "app/shell/navigator/THViewControllerNavigator.h"
#include "app/shell/push/THNotificationCenter.h"
#include "app/shell/screens/THShellScreens.h"
#include "app/shell/settings/THVersionInfoService.h"
#include "app/shell/tests/NotificationCenterTestAccess.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Sandbox.h"
#include "platform/testing/TestSupport.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/UITester.h"
#include "platform/ui/Window.h"
#include "platform/testing/GoldenImage.h"
#include "platform/ui/ViewRenderer.h"

namespace {

using platform::Value;

// The emoji store is reached by its identifier only: a plain screen stands in for it here.
class VersionCheckStoreScreen : public platform::ViewController {
 public:
  // The navigator creates screens by class identifier, so this name is what lets a push or a
  // navigation reach the plain screen, and tests compare className() against it.
  std::string className() const override { return "THEmojiModalViewController"; }
};

// Fixture with the loopback backend, the manual clock, and the login screen made current through
// the navigator. User 10001 is logged in and paired with 10002.
class ShellVersionCheckTest : public cgitest::CgiLoopbackTest {
 protected:
  void SetUp() override {
    // The clock scope is created before the base SetUp and released after the base TearDown, so
    // the backend and every request it serves run on the manual clock whose wall time the cases
    // move.
    clockScope = std::make_unique<platform::ManualClockScope>();
    CgiLoopbackTest::SetUp();
    // The intro series as a bundle gives them; the intros count as seen unless a case says not.
    bundle = platform::testing::tempDir() / "intro-bundle";
    // The bundle gets a plist of four new-user images and one feature image before the sandbox is
    // pointed at it.
    std::filesystem::create_directories(bundle);
    writeIntroConfig(4);
    platform::Sandbox::setBundlePath(bundle.string());
    // Both keys are true, so the login screen presents no intro in cases that are not about
    // intros.
    SNSUserDefaultsUtil::setBoolValue(true, THIntroduceUtil::kNewUserIntroShownKey);
    SNSUserDefaultsUtil::setBoolValue(true, THIntroduceUtil::kNewFeatureIntroShownKey);
    THShellScreens::registerScreens();
    platform::ClassRegistry::shared().registerType<platform::ViewController, VersionCheckStoreScreen>(
        "THEmojiModalViewController");
    SNSLoginService::initServiceWithAppid(THEnvConfig::kServiceAppId, THEnvConfig::kAppName, "ua", "rel",
                                          THEnvConfig::kEnvType);
    // The account source reports a logged-in user 10001, and the backend world pairs that user
    // with 10002, so main pages are answered for a couple.
    THAccount::setSource({[] { return true; }, [] { return std::optional<std::string>("10001"); }});
    backend->withWorld([](CgiCoupleWorld& world) {
      world.pair(10001, 10002);
      return 0;
    });
    tester = std::make_unique<platform::UITester>();
    nav = std::make_shared<platform::NavigationController>(std::make_shared<platform::ViewController>());
    navigator = THViewControllerNavigator::initWithNavigationViewController(nav);
    tester->setRootViewController(nav);
    // The login screen is reached through the navigator and pumped once so it appears; the cast
    // fails and SetUp stops if the current screen is not a login controller.
    navigator->navigateWithIdentifier("login", Value());
    tester->pump();
    login = std::dynamic_pointer_cast<THLoginViewController>(navigator->currentViewController());
    ASSERT_NE(login, nullptr);
  }
  void TearDown() override {
    // Teardown runs in the reverse order of SetUp: the tester goes first and the clock goes last.
    tester.reset();
    platform::ClassRegistry::shared().unregisterClass<platform::ViewController>("THEmojiModalViewController");
    CgiLoopbackTest::TearDown();
    clockScope.reset();
  }
  // For example, newUserCount 4 writes intro_new_0.png through intro_new_3.png under
  // "allIntroduce", and the single intro_feature_0.png under "updateIntroduce".
  void writeIntroConfig(size_t newUserCount) {
    Value all = Value::emptyArray();
    for (size_t i = 0; i < newUserCount; ++i) all.push(Value("intro_new_" + std::to_string(i) + ".png"));
    Value update = Value::emptyArray();
    update.push(Value(std::string("intro_feature_0.png")));
    Value config = Value::emptyDictionary();
    config.set("allIntroduce", all);
    config.set("updateIntroduce", update);
    ASSERT_TRUE(platform::PropertyList::writeToFile(config, (bundle / "IntroduceConfigure.plist").string()));
  }
  void offer(const char* json) {
    // JSON that fails to parse becomes an empty Value, so the world then answers the version
    // request with no fields.
    const Value fields = platform::Json::parse(json).value_or(Value());
    backend->withWorld([&](CgiCoupleWorld& world) {
      world.appVersion = fields;
      return 0;
    });
  }
  bool waitFor(const std::function<bool()>& condition) {
    // Every wait in this fixture is bounded at fifteen seconds of the tester's waiting; a false
    // result fails the assertion that wraps it.
    return tester->waitUntil(condition, std::chrono::seconds(15));
  }
  // One main page and the version check after it, answered.
  void mainPage() {
    // The count is taken first so the wait needs a new version request and is not satisfied by one
    // from an earlier main page.
    const size_t before = backend->requestCount("twyn_app_version");
    login->handleRequestLoadHomeInfo(false);
    ASSERT_TRUE(waitFor([&] { return backend->requestCount("twyn_app_version") > before; }));
    // A check of our own after it: once it is answered, the screen's answer has come too.
    bool answered = false;
    // The fixture's own check is sent after the screen's. The short pump after the answer lets the
    // alert that answer raises appear.
    THVersionInfoService::sharedService()->getVersionInfoWithBlock([&](const auto&) { answered = true; });
    ASSERT_TRUE(waitFor([&] { return answered; }));
    tester->pump(0.1);
  }
  // The screen shown modally over the stack.
  std::shared_ptr<platform::ViewController> presented() const {
    // A visible controller that has a presenter is itself modal. Otherwise the result is whatever
    // the login screen or the navigation controller presents, and it may be null.
    auto visible = nav->visibleViewController();
    if (visible && visible->presentingViewController()) return visible;
    return login->presentedViewController() ? login->presentedViewController() : nav->presentedViewController();
  }
  std::vector<std::shared_ptr<platform::AlertView>> updateAlerts() const {
    std::vector<std::shared_ptr<platform::AlertView>> out;
    for (const auto& alert : platform::AlertView::visibleAlerts()) {
      // rfind at position 0 is a prefix test, so a title with the version number appended and the
      // bare title both count as update alerts.
      if (alert->title().rfind("发现新版本", 0) == 0) out.push_back(alert);
    }
    return out;
  }

  std::unique_ptr<platform::ManualClockScope> clockScope;
  std::filesystem::path bundle;
  std::unique_ptr<platform::UITester> tester;
  std::shared_ptr<platform::NavigationController> nav;
  std::shared_ptr<THViewControllerNavigator> navigator;
  std::shared_ptr<THLoginViewController> login;
};

TEST_F(ShellVersionCheckTest, AnOfferedVersionCanBePostponedForSevenDaysAndANewerOneComesAtOnce) {
  // 604800 seconds is seven days; wall times below are set relative to this start.
  const double start = platform::Clock::wallTime();
  offer(R"({"upgrade":1,"verinfo":{"verno":"2.0","url":"http://d.twynhome.com/2.0","force":0,
            "featureinfo":[{"feature":"新增情侣空间"},{"feature":"修复问题"}]}})");
  mainPage();
  auto alerts = updateAlerts();
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0]->title(), "发现新版本2.0");
  EXPECT_EQ(alerts[0]->message(), "新增情侣空间\n修复问题");
  EXPECT_EQ(alerts[0]->buttonTitleAtIndex(alerts[0]->cancelButtonIndex()), "暂不更新");
  ASSERT_TRUE(tester->tapAlertButton("暂不更新"));
  tester->pump(0.3);
  // Postponing stores the offered verno and a date under keys built from that number, here
  // "Update2.0Version" and "Update2.0Date".
  EXPECT_EQ(SNSUserDefaultsUtil::stringValueForKey("Update2.0Version"), "2.0");
  EXPECT_TRUE(SNSUserDefaultsUtil::dateValueForKey("Update2.0Date").has_value());
  // The cancel button only postpones; it opens no URL.
  EXPECT_TRUE(platform::Application::sharedApplication()->openedURLs().empty());

  // Within the seven days: nothing.
  mainPage();
  EXPECT_TRUE(updateAlerts().empty());
  // One minute short of seven days after the postponement, so no alert appears yet.
  clockScope->clock().setWallTime(start + 604800 - 60);
  mainPage();
  EXPECT_TRUE(updateAlerts().empty());
  // After them: offered again.
  clockScope->clock().setWallTime(start + 604800 + 60);
  mainPage();
  ASSERT_EQ(updateAlerts().size(), 1u);
  ASSERT_TRUE(tester->tapAlertButton("前往更新"));
  tester->pump(0.3);
  // The update button opens the store product URL, not the url carried in verinfo.
  EXPECT_EQ(platform::Application::sharedApplication()->openedURLs().back(), THLoginViewController::kStoreProductUrl);

  // A newer version is offered at once; without a number the title has none.
  offer(R"({"upgrade":1,"verinfo":{"verno":"2.1","force":0}})");
  mainPage();
  ASSERT_EQ(updateAlerts().size(), 1u);
  EXPECT_EQ(updateAlerts()[0]->title(), "发现新版本2.1");
  EXPECT_EQ(updateAlerts()[0]->message(), "");
  ASSERT_TRUE(tester->tapAlertButton("暂不更新"));
  tester->pump(0.3);
  // With no verinfo the title is the bare prefix with no number.
  offer(R"({"upgrade":1})");
  mainPage();
  ASSERT_EQ(updateAlerts().size(), 1u);
  EXPECT_EQ(updateAlerts()[0]->title(), "发现新版本");
  ASSERT_TRUE(tester->tapAlertButton("暂不更新"));
  tester->pump(0.3);

  // "upgrade" 0 offers nothing, whatever "verinfo" says.
  offer(R"({"upgrade":0,"verinfo":{"verno":"3.0","force":1}})");
  mainPage();
  EXPECT_TRUE(updateAlerts().empty());
}

TEST_F(ShellVersionCheckTest, AForcedUpdateComesAtEveryMainPageAndOneAlertAtATime) {
  // A pairing state the login screen routes nowhere: the alert stands over the login screen.
  backend->withWorld([](CgiCoupleWorld& world) {
    world.unpair(10001);
    world.user(10001)->state = 9;
    return 0;
  });
  offer(R"({"upgrade":1,"verinfo":{"verno":"2.0","force":1,"featureinfo":[{"feature":"新增恋爱状态外显设置"}]}})");
  mainPage();
  ASSERT_EQ(updateAlerts().size(), 1u);
  tester->pump(0.5);
  // The screen image is compared with the stored golden picture of the forced alert.
  auto picture = platform::ViewRenderer::imageOfScreen(1);
  ASSERT_TRUE(picture);
  platform::testing::expectMatchesGolden(*picture,
                                         platform::testing::sourceDir() / "app/shell/tests/data/update_alert.png");
  // A forced update offers a single update button and no cancel button.
  EXPECT_EQ(updateAlerts()[0]->numberOfButtons(), 1);
  EXPECT_EQ(updateAlerts()[0]->buttonTitleAtIndex(0), "前往更新");
  // While it is shown another main page adds none.
  mainPage();
  EXPECT_EQ(updateAlerts().size(), 1u);
  ASSERT_TRUE(tester->tapAlertButton("前往更新"));
  tester->pump(0.3);
  EXPECT_EQ(platform::Application::sharedApplication()->openedURLs().back(), THLoginViewController::kStoreProductUrl);
  // A forced update stores no postponement key, so the next main page shows the alert again.
  EXPECT_FALSE(SNSUserDefaultsUtil::stringValueForKey("Update2.0Version").has_value());
  mainPage();
  EXPECT_EQ(updateAlerts().size(), 1u);
}

TEST_F(ShellVersionCheckTest, TheInstallDateOfThisVersionIsReadBackForTheCouple) {
  // Before any main page there is no install date for this version.
  EXPECT_FALSE(THDateUtil::currentVersionInstallDate().has_value());
  const double first = platform::Clock::wallTime();
  mainPage();
  auto date = THDateUtil::currentVersionInstallDate();
  ASSERT_TRUE(date.has_value());
  // Two seconds of slack allows for the time the main page took between the captured time and the
  // stored date.
  EXPECT_NEAR(date->timeIntervalSince1970(), first, 2);
  // A later main page keeps the first date.
  clockScope->clock().setWallTime(first + 86400);
  mainPage();
  EXPECT_NEAR(THDateUtil::currentVersionInstallDate()->timeIntervalSince1970(), first, 2);
}

TEST_F(ShellVersionCheckTest, TheLoginScreenShowsTheIntroNotSeenYet) {
  // Cases run in order against the same login screen. While the new-user series is unseen it wins,
  // whatever the feature flag says; the feature series is shown only after the new-user one has
  // been seen.
  struct Case {
    bool newUserShown, featureShown;
    const char* firstImage;  // nullptr: no intro
  };
  const Case cases[] = {
      {false, false, "intro_new_0.png"},
      {false, true, "intro_new_0.png"},
      {true, false, "intro_feature_0.png"},
      {true, true, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.firstImage ? c.firstImage : "none");
    SNSUserDefaultsUtil::setBoolValue(c.newUserShown, THIntroduceUtil::kNewUserIntroShownKey);
    SNSUserDefaultsUtil::setBoolValue(c.featureShown, THIntroduceUtil::kNewFeatureIntroShownKey);
    // viewWillAppear is called directly so the screen chooses its intro again with the flags just
    // set.
    login->viewWillAppear(false);
    tester->pump(0.1);
    auto intro = std::dynamic_pointer_cast<THIntroduceViewController>(presented());
    if (!c.firstImage) {
      EXPECT_EQ(intro, nullptr);
      continue;
    }
    ASSERT_NE(intro, nullptr);
    ASSERT_FALSE(intro->guideImages().empty());
    EXPECT_EQ(intro->guideImages()[0], c.firstImage);
    EXPECT_TRUE(intro->fromStarting());
    // Dismissing the intro is what marks both series as seen, checked just below.
    navigator->dismissModalViewControllerAnimated(false);
    tester->pump(0.1);
    // Leaving marks both series seen.
    EXPECT_TRUE(SNSUserDefaultsUtil::boolValueForKey(THIntroduceUtil::kNewUserIntroShownKey));
    EXPECT_TRUE(SNSUserDefaultsUtil::boolValueForKey(THIntroduceUtil::kNewFeatureIntroShownKey));
  }
  // No configuration in the bundle: nothing is shown.
  std::filesystem::remove(bundle / "IntroduceConfigure.plist");
  SNSUserDefaultsUtil::setBoolValue(false, THIntroduceUtil::kNewUserIntroShownKey);
  login->viewWillAppear(false);
  tester->pump(0.1);
  EXPECT_EQ(presented(), nullptr);
}

TEST_F(ShellVersionCheckTest, SystemPushesFromTheDevserverOverTheLongConnection) {
  // Online push is registered before the first main page and unregistered at the end of the case.
  auto center = THNotificationCenter::defaultCenter();
  center->registerOnlinePush();
  mainPage();  // opens the account's session
  // The backend sends what its world holds for an account after the next request it answers.
  auto sendPush = [&](int32_t type, const std::string& alert) {
    backend->withWorld([&](CgiCoupleWorld& world) {
      world.outbox.push_back({10001, type, alert, Value::emptyDictionary()});
      return 0;
    });
    const size_t before = backend->sentPushes().size();
    mainPage();
    ASSERT_TRUE(waitFor([&] { return backend->sentPushes().size() > before; }));
    EXPECT_GT(backend->sentPushes().back().connections, 0u);
  };
  // Type 100 shows an alert titled "提示" carrying the pushed text, dismissed with "确定".
  sendPush(100, "系统维护通知");
  ASSERT_TRUE(waitFor([&] { return tester->findByText("系统维护通知") != nullptr; }));
  auto alerts = platform::AlertView::visibleAlerts();
  ASSERT_FALSE(alerts.empty());
  EXPECT_EQ(alerts.back()->title(), "提示");
  ASSERT_TRUE(tester->tapAlertButton("确定"));

  // Type 101 asks first. "取消" presents nothing, while "确定" presents the store screen.
  sendPush(101, "新表情上线啦");
  ASSERT_TRUE(waitFor([&] { return tester->findByText("新表情上线啦") != nullptr; }));
  ASSERT_TRUE(tester->tapAlertButton("取消"));
  tester->pump(0.3);
  EXPECT_EQ(presented(), nullptr);
  sendPush(101, "再看看新表情");
  ASSERT_TRUE(waitFor([&] { return tester->findByText("再看看新表情") != nullptr; }));
  ASSERT_TRUE(tester->tapAlertButton("确定"));
  ASSERT_TRUE(waitFor([&] { return presented() != nullptr; }));
  EXPECT_EQ(presented()->className(), "THEmojiModalViewController");
  navigator->dismissModalViewControllerAnimated(false);
  tester->pump(0.1);

  // A promotion that opened the app goes to the store without asking; an empty system text still
  // shows its alert.
  const size_t alertsBefore = platform::AlertView::visibleAlerts().size();
  // For example, payload(101, "表情") builds {"type":101,"aps":{"alert":"表情"}}. A string that fails
  // to parse yields an empty Value.
  auto payload = [](int type, const char* alert) {
    return platform::Json::parse(R"({"type":)" + std::to_string(type) + R"(,"aps":{"alert":")" + alert + R"("}})")
        .value_or(Value());
  };
  // With true, the 101 payload presents the store at once and the alert count stays where it was.
  THNotificationCenterTestAccess::receive(*center, payload(101, "表情"), true);
  tester->pump(0.1);
  ASSERT_NE(presented(), nullptr);
  EXPECT_EQ(presented()->className(), "THEmojiModalViewController");
  EXPECT_EQ(platform::AlertView::visibleAlerts().size(), alertsBefore);
  navigator->dismissModalViewControllerAnimated(false);
  // With false, a type 100 push that has an empty text still adds exactly one alert, and its
  // message is empty.
  THNotificationCenterTestAccess::receive(*center, payload(100, ""), false);
  tester->pump(0.1);
  ASSERT_EQ(platform::AlertView::visibleAlerts().size(), alertsBefore + 1);
  EXPECT_EQ(platform::AlertView::visibleAlerts().back()->message(), "");
  center->unRegisterOnlinePush();
}

}  // namespace
