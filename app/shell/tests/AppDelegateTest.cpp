// The application delegate: the start-up order, the life cycle (states told to the network
// service, the chat store trim, the badge, the background task and its deadline, the privacy
// lock), pushes and device tokens from the platform, and URLs from other apps.

#include <gtest/gtest.h>

#include "Brio/UniAttribute.h"
#include "KynSDK/KSLogger/KynLogger.h"
#include "SNSLib/Foundation/SNSDeviceInfoUtil.h"
#include "SNSLib/Foundation/SNSUserDefaultsUtil.h"
#include "SNSLib/Login/SNSLoginService.h"
#include "SNSLib/Request/KYNLoader.h"
#include "SNSLib/Request/OrvoTransRequestProtocol.h"
#include "app/shell/THAccount.h"
#include "app/shell/THAppDelegate.h"
#include "app/shell/home/THDataCenter.h"
#include "app/shell/home/THHomeInfo.h"
#include "app/shell/lock/THLockPasswordController.h"
#include "app/shell/navigator/THViewControllerNavigator.h"
#include "app/shell/push/THNotificationCenter.h"
#include "app/shell/push/THRemoteNotification.h"
#include "app/shell/push/THRemoteNotificationHandler.h"
#include "app/shell/tests/NotificationCenterTestAccess.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "share/PYApi.h"

namespace {

using platform::Application;
using platform::Value;

class AppDelegatePushHandler : public THTypeNotificationHandler {
 public:
  AppDelegatePushHandler(std::vector<std::pair<int32_t, bool>>* log)
      : THTypeNotificationHandler("THMessageReceiveHandler", {10}), log_(log) {}
  void handleNotification(const std::shared_ptr<THRemoteNotification>& n, bool fromLaunch) override {
    log_->emplace_back(n->type(), fromLaunch);
  }

 private:
  std::vector<std::pair<int32_t, bool>>* log_;
};

Value appDelegatePush(int64_t ts) {
  Value aps = Value::emptyDictionary();
  aps.set("alert", "想你了");
  Value payload = Value::emptyDictionary();
  payload.set("aps", aps);
  payload.set("type", 10);
  payload.set("ts", ts);
  return payload;
}

class AppDelegateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    THAppDelegate::setSdkStarters({[this] {
                                     sdkCalls.push_back("analytics");
                                     return true;
                                   },
                                   [this] {
                                     sdkCalls.push_back("crash report");
                                     return false;
                                   }});
    THAppDelegate::setChatStoreTrimmer([this](size_t keep) { trims.push_back(keep); });
    platform::ClassRegistry::shared().registerClass<THRemoteNotificationHandler>(
        "THMessageReceiveHandler", [this] { return std::make_shared<AppDelegatePushHandler>(&pushes); });
    app = Application::sharedApplication();
    // No network: the network service opens no session here, so it has no statistics to send
    // when the app enters the background.
    platform::Reachability::setNetworkStatus(platform::Reachability::Status::NotReachable);
  }
  void TearDown() override {
    platform::ClassRegistry::shared().unregisterClass<THRemoteNotificationHandler>("THMessageReceiveHandler");
  }
  void launch(const Value& options = Value()) {
    delegate = THAppDelegate::launchApplication(app, options);
    platform::RunLoop::main()->drain();
    // Launching ends with the application becoming active (state 3).
    EXPECT_EQ(delegate->sentStates(), std::vector<int32_t>{3});
  }
  // The states told since launching.
  std::vector<int32_t> states() const {
    return std::vector<int32_t>(delegate->sentStates().begin() + 1, delegate->sentStates().end());
  }

  platform::ManualClockScope clock;
  std::shared_ptr<Application> app;
  std::shared_ptr<THAppDelegate> delegate;
  std::vector<std::string> sdkCalls;
  std::vector<size_t> trims;
  std::vector<std::pair<int32_t, bool>> pushes;
};

TEST_F(AppDelegateTest, StartUpFollowsTheSystemOrder) {
  launch();
  // The system's start-up order: the entry function seeds the random generator and starts the
  // application loop; then, on finishing launching: exclusive touch; the analytics SDK; the
  // crash-report SDK; the version check; the window; the environment set-up (error codes, the
  // long connection's default command, KYNLoader as loader, the user agent, the login service,
  // the configuration delegate; the disk reply cache is installed with the loader); the
  // navigation controller and the navigator; "login"; the launch push; the share SDK.
  const std::vector<std::string> expected{
      "seed random",          "exclusive touch",     "analytics",         "crash report",
      "version check",        "window",              "env: error codes",  "env: loader command",
      "env: loader class",    "env: response cache", "env: user agent",   "env: login service",
      "env: config delegate", "navigation controller", "navigate login",  "launch push",
      "share registration"};
  EXPECT_EQ(delegate->startupSteps(), expected);
  EXPECT_EQ(sdkCalls, (std::vector<std::string>{"analytics", "crash report"}));

  // What the steps left behind.
  EXPECT_EQ(KYNLoader::command(), "twyn.cgireq");
  // The request text carries the device's own client values.
  const auto client = OrvoTransRequestProtocol::clientInfo();
  EXPECT_FALSE(client.deviceIdentifier.empty());
  EXPECT_EQ(client.deviceIdentifier, SNSDeviceInfoUtil::deviceIdentifier());
  EXPECT_EQ(client.appVersion, SNSDeviceInfoUtil::appVersion());
  EXPECT_EQ(client.osVersion, SNSDeviceInfoUtil::osVersion());
  auto login = SNSLoginService::sharedService();
  ASSERT_NE(login, nullptr);
  EXPECT_EQ(login->appID(), 1000005);
  EXPECT_EQ(PYApi::registeredAppId(), THAppDelegate::kShareAppId);
  ASSERT_NE(delegate->window(), nullptr);
  EXPECT_TRUE(delegate->window()->isKeyWindow());
  EXPECT_EQ(delegate->window()->rootViewController(), delegate->navController());
  EXPECT_EQ(THViewControllerNavigator::sharedNavigator()->naviController(), delegate->navController());
  EXPECT_TRUE(delegate->navController()->isNavigationBarHidden());
  EXPECT_EQ(app->statusBarStyle(), 2);
  EXPECT_FALSE(app->isStatusBarHidden());
  // THAccount now asks the login service.
  EXPECT_FALSE(THAccount::isLogin());
  login->setIsLogin(true);
  login->setUin("10001");
  EXPECT_TRUE(THAccount::isLogin());
  EXPECT_EQ(THAccount::uin(), "10001");
}

TEST_F(AppDelegateTest, EveryViewBecomesExclusiveTouchEvenWhenRemoved) {
  launch();
  auto parent = std::make_shared<platform::View>();
  auto child = std::make_shared<platform::View>();
  child->setExclusiveTouch(false);
  parent->addSubview(child);
  EXPECT_TRUE(child->isExclusiveTouch());
  child->setExclusiveTouch(false);
  child->removeFromSuperview();
  EXPECT_TRUE(child->isExclusiveTouch());
}

TEST_F(AppDelegateTest, LaunchPushIsHeldUntilLoginThenDelivered) {
  Value options = Value::emptyDictionary();
  options.set(Application::kLaunchOptionsRemoteNotificationKey, appDelegatePush(1));
  launch(options);
  EXPECT_TRUE(pushes.empty());
  EXPECT_EQ(THNotificationCenter::defaultCenter()->remoteNotification()["ts"].int64Value(), 1);
  auto login = SNSLoginService::sharedService();
  login->setIsLogin(true);
  login->setUin("10001");
  platform::NotificationCenter::defaultCenter().postNotificationName(SNSLoginService::kLoginSuccNotification);
  EXPECT_EQ(pushes, (std::vector<std::pair<int32_t, bool>>{{10, true}}));
}

TEST_F(AppDelegateTest, APlatformPushAndItsLongConnectionCopyAreHandledOnce) {
  launch();
  auto login = SNSLoginService::sharedService();
  login->setIsLogin(true);
  login->setUin("10001");
  app->deliverRemoteNotification(appDelegatePush(2));
  // The long connection also carried it (its copy always has a data set, an empty one here).
  UniAttribute copy;
  UniAttribute::setInAttributes(Value("想你了"), copy, "alert");
  UniAttribute::setInAttributes(Value("10"), copy, "type");
  UniAttribute::setInAttributes(Value("2"), copy, "ts");
  THNotificationCenterTestAccess::pushArrived(*THNotificationCenter::defaultCenter(), copy.attributeData());
  EXPECT_EQ(pushes, (std::vector<std::pair<int32_t, bool>>{{10, false}}));
  // An equal push in the same second by the platform's service again is another push.
  app->deliverRemoteNotification(appDelegatePush(2));
  EXPECT_EQ(pushes, (std::vector<std::pair<int32_t, bool>>{{10, false}, {10, false}}));
}

TEST_F(AppDelegateTest, DeviceTokenGoesToTheDispatcherButNotIntoTheLog) {
  launch();
  app->deliverDeviceToken(platform::Data{0xde, 0xad, 0xbe, 0xef, 0x5a, 0x17});
  app->deliverRemoteNotificationRegistrationError(platform::ErrorInfo{"push", 3, "no push service"});
  platform::RunLoop::main()->drain();
  auto logger = KynLogger::instance();
  logger->flush();
  const std::string written = logger->curLogString();
  EXPECT_NE(written.find("A DEVICE TOKEN ARRIVED (6 bytes)"), std::string::npos);
  EXPECT_NE(written.find("GET APN TOKEN KEY ERROR WITH REASON: no push service"), std::string::npos);
  EXPECT_EQ(written.find("deadbeef"), std::string::npos);
  EXPECT_EQ(written.find("DEADBEEF"), std::string::npos);
  EXPECT_EQ(written.find("de ad be ef"), std::string::npos);
}

TEST_F(AppDelegateTest, BackgroundKeepsOneTaskUntilThirtySecondsBeforeTheLimit) {
  launch();
  auto home = std::make_shared<THHomeInfo>();
  home->unreadMessageNum = 3;
  home->unreadSharedFeedsNum = 2;
  THDataCenter::defaultDataCenter()->saveDataModel(home, THDataCenter::kHomeDataModelKey);
  app->setBackgroundTimeLimit(600);

  app->moveToBackground();
  EXPECT_EQ(states(), (std::vector<int32_t>{2, 1}));
  EXPECT_EQ(trims, (std::vector<size_t>{400}));
  EXPECT_EQ(app->applicationIconBadgeNumber(), 5);
  ASSERT_NE(delegate->bgTaskIdentifier(), Application::kInvalidBackgroundTask);
  EXPECT_EQ(app->runningBackgroundTasks().size(), 1u);
  ASSERT_NE(delegate->backgroundTaskTimer(), nullptr);

  clock->advance(platform::seconds(569));
  platform::RunLoop::main()->drain();
  EXPECT_EQ(states(), (std::vector<int32_t>{2, 1}));
  clock->advance(platform::seconds(1));
  platform::RunLoop::main()->drain();
  EXPECT_EQ(states(), (std::vector<int32_t>{2, 1, 4}));
  EXPECT_EQ(delegate->bgTaskIdentifier(), Application::kInvalidBackgroundTask);
  EXPECT_TRUE(app->runningBackgroundTasks().empty());

  // Back after the deadline: the spent timer is cleared, no task is ended twice.
  app->returnToForeground();
  EXPECT_EQ(states(), (std::vector<int32_t>{2, 1, 4, 0, 3}));
  EXPECT_EQ(delegate->backgroundTaskTimer(), nullptr);
  EXPECT_TRUE(app->runningBackgroundTasks().empty());
}

TEST_F(AppDelegateTest, LittleBackgroundTimeEndsTheWorkAtOnce) {
  launch();
  app->setBackgroundTimeLimit(30);
  app->moveToBackground();
  EXPECT_EQ(states(), (std::vector<int32_t>{2, 1, 4}));
  EXPECT_EQ(delegate->bgTaskIdentifier(), Application::kInvalidBackgroundTask);
  EXPECT_TRUE(app->runningBackgroundTasks().empty());
  // Without a home info the badge is 0.
  EXPECT_EQ(app->applicationIconBadgeNumber(), 0);
}

TEST_F(AppDelegateTest, ReturningBeforeTheDeadlineEndsTheTask) {
  launch();
  app->moveToBackground();
  clock->advance(platform::seconds(60));
  platform::RunLoop::main()->drain();
  app->returnToForeground();
  EXPECT_EQ(states(), (std::vector<int32_t>{2, 1, 0, 3}));
  EXPECT_EQ(delegate->bgTaskIdentifier(), Application::kInvalidBackgroundTask);
  EXPECT_EQ(delegate->backgroundTaskTimer(), nullptr);
  EXPECT_TRUE(app->runningBackgroundTasks().empty());
  // The cancelled deadline never fires.
  clock->advance(platform::seconds(600));
  platform::RunLoop::main()->drain();
  EXPECT_EQ(states().back(), 3);
}

TEST_F(AppDelegateTest, PrivacyLockOnResignActiveOnlyWhenSetAndNeverTwice) {
  launch();
  auto visible = [&] { return delegate->navController()->visibleViewController(); };
  app->transition(Application::Transition::ResignActive);
  platform::RunLoop::main()->drain();
  EXPECT_EQ(std::dynamic_pointer_cast<THLockPasswordController>(visible()), nullptr);
  app->transition(Application::Transition::BecomeActive);

  SNSUserDefaultsUtil::setStringValue(std::string("d41d8cd98f00b204"), THLockPasswordController::kLockPasswdKey);
  app->transition(Application::Transition::ResignActive);
  platform::RunLoop::main()->drain();
  auto lock = std::dynamic_pointer_cast<THLockPasswordController>(visible());
  ASSERT_NE(lock, nullptr);
  EXPECT_FALSE(lock->mIsPushBySettingCtr());
  app->transition(Application::Transition::BecomeActive);
  app->transition(Application::Transition::ResignActive);
  platform::RunLoop::main()->drain();
  EXPECT_EQ(visible(), lock);
  EXPECT_EQ(lock->presentedViewController(), nullptr);
}

TEST_F(AppDelegateTest, TheSettingsLockScreensDoNotPassForTheUnlockScreen) {
  launch();
  SNSUserDefaultsUtil::setStringValue(std::string("d41d8cd98f00b204"), THLockPasswordController::kLockPasswdKey);
  // The settings' switch-off screen (it has a way back) is on top when the app leaves.
  auto switchOff = std::make_shared<THLockPasswordController>();
  switchOff->setMIsPushBySettingCtr(true);
  delegate->navController()->pushViewController(switchOff, false);
  platform::RunLoop::main()->drain();
  app->transition(Application::Transition::ResignActive);
  platform::RunLoop::main()->drain();
  auto unlock = std::dynamic_pointer_cast<THLockPasswordController>(delegate->navController()->visibleViewController());
  ASSERT_NE(unlock, nullptr);
  EXPECT_NE(unlock, switchOff);
  EXPECT_TRUE(unlock->isUnlockScreen());
  EXPECT_EQ(unlock->presentingViewController(), switchOff);
  app->transition(Application::Transition::BecomeActive);
}

TEST_F(AppDelegateTest, SharedUrlsAndAnswers) {
  launch();
  // A URL in the messaging app's form, but not opened by it: refused.
  EXPECT_FALSE(app->deliverOpenURL(std::string(THAppDelegate::kShareAppId) + "://platformId=parley", "com.other.app"));
  EXPECT_FALSE(app->deliverOpenURL(std::string(THAppDelegate::kShareAppId) + "://platformId=parley"));

  auto failed = std::make_shared<BaseResp>();
  failed->setErrCode(-2);
  delegate->onResp(failed);
  EXPECT_TRUE(platform::AlertView::visibleAlerts().empty());
  delegate->onResp(std::make_shared<BaseResp>());
  auto alerts = platform::AlertView::visibleAlerts();
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0]->title(), "提示");
  EXPECT_EQ(alerts[0]->message(), "成功分享至Parley。");
  EXPECT_EQ(alerts[0]->buttonTitleAtIndex(0), "确定");
}

}  // namespace
