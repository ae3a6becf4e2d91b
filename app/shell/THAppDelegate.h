#pragma once
// THAppDelegate: the spine of the app process. Launching brings up, in this order, exclusive
// touch for every view, the analytics SDK, the crash-report SDK, the version bookkeeping, the
// window, the environment (THEnvConfig), the navigation controller with the screen navigator, the
// login screen, a push found in the launch options, and the share SDK's registration. Each step
// is recorded (startupSteps) so the order can be checked.
//
// The life-cycle callbacks tell the network service the application's state (0 foreground, 1
// background, 2 resigning active, 3 active, 4 background time used up), show the privacy lock on
// resigning active, and on entering the background trim the chat store to its newest messages,
// set the icon badge, save the couple's store, leave the online push and keep one background task
// until 30 seconds before the platform's limit. URLs opened by other apps go to the share SDK.
// Pushes and device tokens from the platform go to THNotificationCenter. Main thread only.
//
// While the mini game's director runs a scene, the life-cycle callbacks pause and resume it and tell
// the game's application object (needResumeCocosGame keeps a game the player paused paused).
//
// Not in this build: the chat store (trimming goes through setChatStoreTrimmer, a logged no-op
// until the chat installs its store).

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Application.h"
#include "share/PYApiDelegate.h"

namespace platform {
class NavigationController;
class Timer;
class Window;
}  // namespace platform

class THAppDelegate : public platform::ApplicationDelegate,
                      public PYApiDelegate,
                      public std::enable_shared_from_this<THAppDelegate> {
 public:
  // The product's key with the analytics service (the default of the setting below) and its app
  // id with the messaging app.
  static constexpr const char* kAnalyticsAppKey = "TWYN8K2Q4M7P";
  static constexpr const char* kAnalyticsSdkVersion = "1.2.1";
  static constexpr const char* kShareAppId = "py1000005twyn";
  // Background work ends this many seconds before the platform's limit.
  static constexpr double kBackgroundMargin = 30;
  // The chat store keeps this many of its newest messages in the background.
  static constexpr size_t kChatStoreKeep = 400;
  static constexpr int32_t kStatusBarStyleBlackOpaque = 2;
  static constexpr const char* kShareAlertTitle = "提示";
  static constexpr const char* kShareAlertMessage = "成功分享至Parley。";
  static constexpr const char* kShareAlertButton = "确定";

  // The analytics and crash-report SDKs' start-up steps (launch steps 2-3 and 4); each answers
  // whether the SDK came up. By default they start the real SDKs; the host and tests replace
  // them where those SDKs' servers are not around.
  struct SdkStarters {
    std::function<bool()> startAnalytics;
    std::function<bool()> enableCrashReport;
  };
  static void setSdkStarters(SdkStarters starters);
  // The analytics key the default starter uses; kAnalyticsAppKey unless set.
  static void setAnalyticsAppKey(std::string key);
  static std::string analyticsAppKey();
  static SdkStarters defaultSdkStarters();
  // Trims the chat store to its newest `keep` messages; set by the chat.
  static void setChatStoreTrimmer(std::function<void(size_t keep)> trimmer);
  static void resetForTesting();
  // The mini game: whether becoming active resumes its director; false at start, set by the
  // game's host screen when it first starts the game.
  static bool needResumeCocosGame();
  static void setNeedResumeCocosGame(bool value);

  // The entry function's work: seeds the random generator with the time, then launches the
  // application with a new delegate. Answers the delegate (the application keeps it).
  static std::shared_ptr<THAppDelegate> launchApplication(const std::shared_ptr<platform::Application>& app,
                                                          const platform::Value& launchOptions = platform::Value());

  const std::vector<std::string>& startupSteps() const { return steps_; }
  // Every application state told to the network service, in order.
  const std::vector<int32_t>& sentStates() const { return sentStates_; }
  std::shared_ptr<platform::Window> window() const override { return window_; }
  const std::shared_ptr<platform::NavigationController>& navController() const { return navController_; }
  platform::Application::BackgroundTaskIdentifier bgTaskIdentifier() const { return bgTaskIdentifier_; }
  const std::shared_ptr<platform::Timer>& backgroundTaskTimer() const { return backgroundTaskTimer_; }

  static void addSettingExclusiveTouchToAllUIViewMethodWillMoveToSuperview();

  // ApplicationDelegate
  bool applicationDidFinishLaunchingWithOptions(platform::Application& app,
                                                const platform::Value& launchOptions) override;
  void applicationWillResignActive(platform::Application& app) override;
  void applicationDidEnterBackground(platform::Application& app) override;
  void applicationWillEnterForeground(platform::Application& app) override;
  void applicationDidBecomeActive(platform::Application& app) override;
  std::optional<bool> applicationHandleOpenURL(platform::Application& app, const std::string& url) override;
  std::optional<bool> applicationOpenURLSourceApplicationAnnotation(platform::Application& app, const std::string& url,
                                                                  const std::string& sourceApplication,
                                                                  const platform::Value& annotation) override;
  void applicationDidRegisterForRemoteNotificationsWithDeviceToken(platform::Application& app,
                                                                   const platform::Data& token) override;
  void applicationDidFailToRegisterForRemoteNotificationsWithError(platform::Application& app,
                                                                   const platform::ErrorInfo& error) override;
  void applicationDidReceiveRemoteNotification(platform::Application& app, const platform::Value& userInfo) override;
  void applicationDidReceiveLocalNotification(platform::Application& app,
                                              const platform::Value& notification) override;

  // PYApiDelegate
  void onReq(const std::shared_ptr<BaseReq>& req) override;
  void onResp(const std::shared_ptr<BaseResp>& resp) override;

  void startBackgroundTimer();
  void handleBackgroundTaskTimer();

 private:
  void step(const char* name) { steps_.emplace_back(name); }
  void tellNetworkService(int32_t state);

  std::vector<std::string> steps_;
  std::vector<int32_t> sentStates_;
  std::shared_ptr<platform::Window> window_;
  std::shared_ptr<platform::NavigationController> navController_;
  platform::Application::BackgroundTaskIdentifier bgTaskIdentifier_ = platform::Application::kInvalidBackgroundTask;
  std::shared_ptr<platform::Timer> backgroundTaskTimer_;
};
