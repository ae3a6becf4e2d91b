/*
 * Runs the application lifecycle for the shell. At launch it runs the SDK starters, builds the
 * window and navigation stack, opens the login screen, passes on any launch push and registers
 * with the share SDK. Each later transition does three things: it pauses or resumes a running mini
 * game, tells the network service a state number, and (around background) manages a background
 * task and a timer that ends it before time runs out. Hooks that can be set and the game-resume
 * flag live in one shared global, which resetForTesting restores to its defaults.
 */
#include "app/shell/THAppDelegate.h"

#include "Game/engine/CCDirector.h"

#include <cstdlib>
#include <ctime>

#include "KynSDK/Interface/KynSdkHelper.h"
#include "KynSDK/KSLogger/KynLogger.h"
#include "SNSLib/CoreData/SNSCoreData.h"
#include "SNSLib/Foundation/SNSDeviceInfoUtil.h"
#include "SNSLib/Foundation/SNSUserDefaultsUtil.h"
#include "analytics/EVR.h"
#include "analytics/EVRConfig.h"
#include "app/shell/THAppVersionUpdateUtil.h"
#include "app/shell/THEnvConfig.h"
#include "app/shell/home/THDataCenter.h"
#include "app/shell/home/THHomeInfo.h"
#include "app/shell/lock/THLockPasswordController.h"
#include "app/shell/navigator/THViewControllerNavigator.h"
#include "app/shell/push/THNotificationCenter.h"
#include "app/shell/screens/THShellScreens.h"
#include "crashreport/core/AnalyticsInterface.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Immortal.h"
#include "platform/foundation/Timer.h"
#include "platform/graphics/Color.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "share/PYApi.h"

namespace {

// Holds the settings that can be replaced (analytics key, SDK starters and chat store trimmer)
// together with the game-resume flag.
struct AppDelegateGlobals {
  std::string analyticsAppKey = THAppDelegate::kAnalyticsAppKey;
  THAppDelegate::SdkStarters starters = THAppDelegate::defaultSdkStarters();
  std::function<void(size_t)> chatStoreTrimmer;
  bool needResumeCocosGame = false;
};

platform::Immortal<AppDelegateGlobals> gAppDelegateGlobals;

}  // namespace

// The analytics starter applies the key and app versions to the config before starting with an SDK
// version check. The crash-report starter enables reporting with no options.
THAppDelegate::SdkStarters THAppDelegate::defaultSdkStarters() {
  SdkStarters starters;
  starters.startAnalytics = [] {
    const std::string key = analyticsAppKey();
    auto& config = EVRConfig::getInstance();
    config.setAppkey(key);
    config.setCustomerAppVersion(SNSDeviceInfoUtil::appBuildNumber());
    config.setCustomerUserID(SNSDeviceInfoUtil::appVersion());
    return EVR::startWithAppkeyCheckedSdkVersion(key, kAnalyticsSdkVersion);
  };
  starters.enableCrashReport = [] { return AnalyticsInterface::enableAnalytics(std::nullopt, std::nullopt); };
  return starters;
}

// The starters are read in applicationDidFinishLaunchingWithOptions, so they must be set before
// launch. An empty function is skipped there.
void THAppDelegate::setSdkStarters(SdkStarters starters) { gAppDelegateGlobals->starters = std::move(starters); }

void THAppDelegate::setAnalyticsAppKey(std::string key) { gAppDelegateGlobals->analyticsAppKey = std::move(key); }

std::string THAppDelegate::analyticsAppKey() { return gAppDelegateGlobals->analyticsAppKey; }

void THAppDelegate::setChatStoreTrimmer(std::function<void(size_t keep)> trimmer) {
  gAppDelegateGlobals->chatStoreTrimmer = std::move(trimmer);
}

void THAppDelegate::resetForTesting() { *gAppDelegateGlobals = AppDelegateGlobals{}; }

bool THAppDelegate::needResumeCocosGame() { return gAppDelegateGlobals->needResumeCocosGame; }

// Worked cycle: the flag starts false, so the first didBecomeActive only sets it to true. After
// that, a resign pauses a running game and the next activation resumes it. A game the player
// paused, or a trip to the background, sets the flag to false, so the next activation does not
// resume the game and only sets the flag back to true.
void THAppDelegate::setNeedResumeCocosGame(bool value) { gAppDelegateGlobals->needResumeCocosGame = value; }

namespace {
// The mini game's director when it runs a scene.
cocos2d::CCDirector* appDelegateGameDirector() {
  cocos2d::CCDirector* director = cocos2d::CCDirector::sharedDirector();
  return director->getRunningScene() ? director : nullptr;
}
}  // namespace

std::shared_ptr<THAppDelegate> THAppDelegate::launchApplication(const std::shared_ptr<platform::Application>& app,
                                                                const platform::Value& launchOptions) {
  // Seeds rand and creates the delegate before launch, so every callback from app->launch reaches
  // this delegate.
  std::srand(static_cast<unsigned>(std::time(nullptr)));
  auto delegate = std::make_shared<THAppDelegate>();
  delegate->step("seed random");
  app->launch(delegate, launchOptions);
  return delegate;
}

void THAppDelegate::addSettingExclusiveTouchToAllUIViewMethodWillMoveToSuperview() {
  // Only views that join a superview after this call are made exclusive-touch.
  platform::View::addWillMoveToSuperviewHook([](platform::View& view, platform::View*) { view.setExclusiveTouch(true); });
}

bool THAppDelegate::applicationDidFinishLaunchingWithOptions(platform::Application& app,
                                                             const platform::Value& launchOptions) {
  step("exclusive touch");
  addSettingExclusiveTouchToAllUIViewMethodWillMoveToSuperview();

  step("analytics");
  // A starter is logged only when it exists and reports success; a failure does not stop the
  // launch.
  const auto& starters = gAppDelegateGlobals->starters;
  if (starters.startAnalytics && starters.startAnalytics()) KYN_LOG(2, "EVR SETUP SUCCESS");
  step("crash report");
  if (starters.enableCrashReport && starters.enableCrashReport()) KYN_LOG(2, "QPX SETUP SUCCESS");

  step("version check");
  THAppVersionUpdateUtil::checkIfVersionUpdated();

  step("window");
  window_ = std::make_shared<platform::Window>(platform::Screen::mainScreen()->bounds());
  app.setStatusBarHidden(false);
  app.setStatusBarStyle(kStatusBarStyleBlackOpaque);

  // Each configuration name that setup reports is recorded as an "env:" step.
  THEnvConfig::setupConfig([this](const std::string& name) { steps_.push_back("env: " + name); });

  step("navigation controller");
  for (const auto& name : THShellScreens::registerScreens()) KYN_LOG(2, "screen {} stands in", name);
  auto root = std::make_shared<platform::ViewController>();
  window_->setBackgroundColor(platform::Color::black());
  root->view()->setBackgroundColor(platform::Color::black());
  navController_ = std::make_shared<platform::NavigationController>(root);
  THViewControllerNavigator::initWithNavigationViewController(navController_);
  navController_->setNavigationBarHidden(true);
  navController_->setToolbarHidden(true);
  window_->setRootViewController(navController_);
  window_->makeKeyAndVisible();

  step("navigate login");
  THViewControllerNavigator::sharedNavigator()->navigateWithIdentifier("login", platform::Value());

  step("launch push");
  // A remote notification in the launch options is delivered with the launch flag true, and only
  // if it is a dictionary.
  if (const platform::Value* push = launchOptions.find(platform::Application::kLaunchOptionsRemoteNotificationKey);
      push && push->isDictionary()) {
    THNotificationCenter::defaultCenter()->receiveRemoteNotification(*push, true);
  }

  step("share registration");
  PYApi::registerApp(kShareAppId);
  return true;
}

void THAppDelegate::applicationWillResignActive(platform::Application&) {
  // A player-paused game clears the resume flag; otherwise a game running a scene is paused here.
  if (cocos2d::CCDirector::sharedDirector()->isPaused()) {
    // A game the player paused stays paused when the app comes back.
    setNeedResumeCocosGame(false);
  } else if (auto* director = appDelegateGameDirector()) {
    director->pause();
  }
  if (auto navigator = THViewControllerNavigator::sharedNavigator()) {
    auto current = navigator->currentViewController();
    auto nav = current ? current->navigationController() : nullptr;
    // Uses the navigation controller's visible controller, or the current controller when it has
    // no navigation controller.
    auto visible = nav ? nav->visibleViewController() : current;
    THLockPasswordController::presentUnlockIfLocked(visible);
  }
  // State numbers sent: 0 on foreground, 1 on background, 2 on resign, 3 on active, 4 when the
  // background timer fires.
  tellNetworkService(2);
}

void THAppDelegate::applicationDidEnterBackground(platform::Application& app) {
  if (appDelegateGameDirector()) {
    if (auto* game = cocos2d::CCApplication::sharedApplication()) game->applicationDidEnterBackground();
    setNeedResumeCocosGame(false);
  }
  if (auto& trim = gAppDelegateGlobals->chatStoreTrimmer) {
    trim(kChatStoreKeep);
  } else {
    KYN_LOG(2, "no chat store in this build: nothing to trim");
  }
  auto home = THDataCenter::defaultDataCenter()->homeInfo();
  // The badge is unread messages plus unread shared feeds, widened to int64 before the add; it is
  // 0 without home info.
  app.setApplicationIconBadgeNumber(home ? int64_t{home->unreadMessageNum} + home->unreadSharedFeedsNum : 0);
  SNSCoreData::sharedCoreData()->save();
  THNotificationCenter::defaultCenter()->unRegisterOnlinePush();
  tellNetworkService(1);
  std::weak_ptr<THAppDelegate> weak = weak_from_this();
  // The expiration handler ends the task it was given (the identifier is kept by value).
  auto task = std::make_shared<platform::Application::BackgroundTaskIdentifier>(platform::Application::kInvalidBackgroundTask);
  std::weak_ptr<platform::Application> weakApp = app.shared_from_this();
  *task = app.beginBackgroundTaskWithExpirationHandler([weak, weakApp, task] {
    if (auto a = weakApp.lock()) a->endBackgroundTask(*task);
    // The stored identifier is cleared only if it still names this task, so a newer task's
    // identifier is left alone.
    if (auto self = weak.lock(); self && self->bgTaskIdentifier_ == *task) {
      self->bgTaskIdentifier_ = platform::Application::kInvalidBackgroundTask;
    }
  });
  bgTaskIdentifier_ = *task;
  startBackgroundTimer();
}

void THAppDelegate::tellNetworkService(int32_t state) {
  // sentStates_ keeps every state sent, in order.
  sentStates_.push_back(state);
  KynSdkHelper::sharedInstance()->setApplicationState(state);
}

void THAppDelegate::startBackgroundTimer() {
  // The timer fires kBackgroundMargin before background time runs out. If less than the margin
  // remains, the task is ended at once.
  const double remaining = platform::Application::sharedApplication()->backgroundTimeRemaining() - kBackgroundMargin;
  // Any earlier timer is cancelled first, so at most one is pending.
  if (backgroundTaskTimer_) backgroundTaskTimer_->invalidate();
  backgroundTaskTimer_.reset();
  if (remaining > 0) {
    std::weak_ptr<THAppDelegate> weak = weak_from_this();
    backgroundTaskTimer_ = platform::Timer::scheduledSeconds(remaining, false, [weak] {
      if (auto self = weak.lock()) self->handleBackgroundTaskTimer();
    });
  } else {
    handleBackgroundTaskTimer();
  }
}

void THAppDelegate::handleBackgroundTaskTimer() {
  tellNetworkService(4);
  KynSdkHelper::sharedInstance()->resetKynConnection(false);
  // Ends the task after marking the connection reset, then clears the identifier so
  // didBecomeActive does not end it twice.
  platform::Application::sharedApplication()->endBackgroundTask(bgTaskIdentifier_);
  bgTaskIdentifier_ = platform::Application::kInvalidBackgroundTask;
}

void THAppDelegate::applicationWillEnterForeground(platform::Application&) {
  if (appDelegateGameDirector()) {
    if (auto* game = cocos2d::CCApplication::sharedApplication()) game->applicationWillEnterForeground();
  }
  THNotificationCenter::defaultCenter()->registerOnlinePush();
  tellNetworkService(0);
}

void THAppDelegate::applicationDidBecomeActive(platform::Application& app) {
  if (!needResumeCocosGame()) {
    setNeedResumeCocosGame(true);
  } else if (auto* director = appDelegateGameDirector()) {
    director->resume();
  }
  // Coming back cancels the pending timer and ends an open background task before reporting state
  // 3.
  if (backgroundTaskTimer_) {
    backgroundTaskTimer_->invalidate();
    backgroundTaskTimer_.reset();
  }
  if (bgTaskIdentifier_ != platform::Application::kInvalidBackgroundTask) {
    app.endBackgroundTask(bgTaskIdentifier_);
    bgTaskIdentifier_ = platform::Application::kInvalidBackgroundTask;
  }
  tellNetworkService(3);
  KynSdkHelper::sharedInstance()->resetKynConnection(true);
}

std::optional<bool> THAppDelegate::applicationHandleOpenURL(platform::Application&, const std::string& url) {
  // Without the opening application the share SDK cannot tell the messaging app's answers from
  // anyone else's: it refuses them.
  return PYApi::handleOpenURL(url, std::string(), shared_from_this());
}

std::optional<bool> THAppDelegate::applicationOpenURLSourceApplicationAnnotation(platform::Application&,
                                                                               const std::string& url,
                                                                               const std::string& sourceApplication,
                                                                               const platform::Value&) {
  return PYApi::handleOpenURL(url, sourceApplication, shared_from_this());
}

void THAppDelegate::applicationDidRegisterForRemoteNotificationsWithDeviceToken(platform::Application&,
                                                                                const platform::Data& token) {
  // The token is the device's push address: the log tells only that one arrived.
  KYN_LOG(2, "MESSAGE: A DEVICE TOKEN ARRIVED ({} bytes)", token.size());
  THNotificationCenter::defaultCenter()->submitDeviceToken(token);
}

void THAppDelegate::applicationDidFailToRegisterForRemoteNotificationsWithError(platform::Application&,
                                                                                const platform::ErrorInfo& error) {
  THNotificationCenter::defaultCenter()->submitDeviceToken(std::nullopt);
  KYN_LOG(0, "ERROR: GET APN TOKEN KEY ERROR WITH REASON: {}", error.localizedDescription);
}

void THAppDelegate::applicationDidReceiveRemoteNotification(platform::Application&, const platform::Value& userInfo) {
  THNotificationCenter::defaultCenter()->receiveRemoteNotification(userInfo, false);
}

void THAppDelegate::applicationDidReceiveLocalNotification(platform::Application&,
                                                           const platform::Value& notification) {
  THNotificationCenter::defaultCenter()->receiveLocalNotification(notification, false);
}

void THAppDelegate::onReq(const std::shared_ptr<BaseReq>&) {}

void THAppDelegate::onResp(const std::shared_ptr<BaseResp>& resp) {
  // Only a non-null response with error code 0 shows the alert, and the alert has no delegate.
  if (!resp || resp->errCode() != 0) return;
  auto alert = std::make_shared<platform::AlertView>(kShareAlertTitle, kShareAlertMessage,
                                                     std::weak_ptr<platform::AlertViewDelegate>(),
                                                     std::string(kShareAlertButton));
  alert->show();
}
