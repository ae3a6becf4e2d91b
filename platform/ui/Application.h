#pragma once
// The running application: its delegate and life cycle, windows and touch delivery, opened URLs,
// icon badge, background tasks with their time limit on the platform clock, push registration,
// status bar and the network activity indicator. The host (or a test) drives the life cycle and
// delivers what the phone's system would: pushes, device tokens, URLs from other apps.

#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Clock.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/Value.h"
#include "platform/graphics/Geometry.h"
#include "platform/ui/ErrorInfo.h"

namespace platform {

class Application;
class Event;
class Timer;
class Window;

enum class ApplicationState : int32_t { Active = 0, Inactive = 1, Background = 2 };

// Kinds of remote notifications to register for (a mask).
struct RemoteNotificationType {
  enum : uint32_t { None = 0, Badge = 1 << 0, Sound = 1 << 1, Alert = 1 << 2 };
};

class ApplicationDelegate {
 public:
  virtual ~ApplicationDelegate() = default;
  virtual bool applicationDidFinishLaunchingWithOptions(Application& app, const Value& launchOptions) {
    (void)app, (void)launchOptions;
    return true;
  }
  virtual void applicationWillResignActive(Application& app) { (void)app; }
  virtual void applicationDidEnterBackground(Application& app) { (void)app; }
  virtual void applicationWillEnterForeground(Application& app) { (void)app; }
  virtual void applicationDidBecomeActive(Application& app) { (void)app; }
  virtual void applicationWillTerminate(Application& app) { (void)app; }
  virtual void applicationDidReceiveMemoryWarning(Application& app) { (void)app; }
  // URLs opened by another application; absent: not implemented.
  virtual std::optional<bool> applicationHandleOpenURL(Application& app, const std::string& url) {
    (void)app, (void)url;
    return std::nullopt;
  }
  virtual std::optional<bool> applicationOpenURLSourceApplicationAnnotation(Application& app, const std::string& url,
                                                                          const std::string& sourceApplication,
                                                                          const Value& annotation) {
    (void)app, (void)url, (void)sourceApplication, (void)annotation;
    return std::nullopt;
  }
  virtual void applicationDidRegisterForRemoteNotificationsWithDeviceToken(Application& app, const Data& token) {
    (void)app, (void)token;
  }
  virtual void applicationDidFailToRegisterForRemoteNotificationsWithError(Application& app, const ErrorInfo& error) {
    (void)app, (void)error;
  }
  virtual void applicationDidReceiveRemoteNotification(Application& app, const Value& userInfo) {
    (void)app, (void)userInfo;
  }
  virtual void applicationDidReceiveLocalNotification(Application& app, const Value& notification) {
    (void)app, (void)notification;
  }
  // The application's main window (the host for tips shown over every screen).
  virtual std::shared_ptr<Window> window() const { return nullptr; }
};

class Application : public std::enable_shared_from_this<Application>, public ValueObject {
 public:
  std::string className() const override { return "Application"; }
  using BackgroundTaskIdentifier = uint32_t;
  static constexpr BackgroundTaskIdentifier kInvalidBackgroundTask = 0;

  // The launch options key of a push that started the application.
  static constexpr const char* kLaunchOptionsRemoteNotificationKey = "UIApplicationLaunchOptionsRemoteNotificationKey";
  static constexpr const char* kLaunchOptionsURLKey = "UIApplicationLaunchOptionsURLKey";
  // Notifications (object: the application).
  static constexpr const char* kDidFinishLaunchingNotification = "UIApplicationDidFinishLaunchingNotification";
  static constexpr const char* kWillResignActiveNotification = "UIApplicationWillResignActiveNotification";
  static constexpr const char* kDidEnterBackgroundNotification = "UIApplicationDidEnterBackgroundNotification";
  static constexpr const char* kWillEnterForegroundNotification = "UIApplicationWillEnterForegroundNotification";
  static constexpr const char* kDidBecomeActiveNotification = "UIApplicationDidBecomeActiveNotification";
  static constexpr const char* kWillTerminateNotification = "UIApplicationWillTerminateNotification";
  static constexpr const char* kDidReceiveMemoryWarningNotification =
      "UIApplicationDidReceiveMemoryWarningNotification";

  // Life-cycle steps, numbered as the network service names the application's states.
  enum class Transition : int32_t {
    EnterForeground = 0,
    EnterBackground = 1,
    ResignActive = 2,
    BecomeActive = 3,
    BackgroundTimeExpired = 4,
  };

  static std::shared_ptr<Application> sharedApplication();
  // Clears the process-wide state of the whole toolkit (application, windows, first responder,
  // keyboard, menu, alerts, screen, device, animations, measures): every test starts clean.
  static void resetForTesting();

  // --- Launch and life cycle
  // Keeps the delegate, runs its launch step, then makes the application active. Answers the
  // delegate's answer.
  bool launch(std::shared_ptr<ApplicationDelegate> delegate, const Value& launchOptions = Value());
  // launch() followed by the main run loop until terminate().
  int main(std::shared_ptr<ApplicationDelegate> delegate, const Value& launchOptions = Value());
  void terminate();
  std::shared_ptr<ApplicationDelegate> delegate() const { return delegate_; }
  ApplicationState applicationState() const { return state_; }
  // One step of the life cycle, with the phone's callbacks and notifications. Steps that do not
  // apply to the current state do nothing (entering the background from the active state resigns
  // first; becoming active from the background enters the foreground first).
  void transition(Transition step);
  // Resign active, then enter the background (the home button).
  void moveToBackground();
  // Enter the foreground, then become active (back to the application).
  void returnToForeground();
  void receiveMemoryWarning();

  // --- Windows and events
  std::shared_ptr<Window> keyWindow() const { return keyWindow_.lock(); }
  void setKeyWindow(const std::shared_ptr<Window>& window);
  std::vector<std::shared_ptr<Window>> windows() const;
  // Delivers a touch event: new touches go to the topmost visible window under them. Dropped
  // while interaction events are ignored.
  void sendEvent(Event& event);
  void beginIgnoringInteractionEvents();
  void endIgnoringInteractionEvents();
  bool isIgnoringInteractionEvents() const { return ignoringInteraction_ > 0; }

  // --- URLs. Every request is recorded; the handler (or, without one, false) answers it.
  bool openURL(const std::string& url);
  bool canOpenURL(const std::string& url);
  const std::vector<std::string>& openedURLs() const { return openedURLs_; }
  void setOpenURLHandler(std::function<bool(const std::string& url)> handler) { openURLHandler_ = std::move(handler); }
  void setCanOpenURLHandler(std::function<bool(const std::string& url)> handler) {
    canOpenURLHandler_ = std::move(handler);
  }
  // Another application opens a URL of ours: the delegate's four-argument form when it answers,
  // else its one-argument form; false when it answers neither.
  bool deliverOpenURL(const std::string& url, const std::string& sourceApplication = {},
                      const Value& annotation = Value());

  // --- Badge
  int64_t applicationIconBadgeNumber() const { return badge_; }
  void setApplicationIconBadgeNumber(int64_t n) { badge_ = n; }

  // --- Background tasks. In the background the time left runs down on the platform clock from
  // the limit (600 seconds by default); when it runs out the tasks' expiration handlers run.
  BackgroundTaskIdentifier beginBackgroundTaskWithExpirationHandler(std::function<void()> handler);
  void endBackgroundTask(BackgroundTaskIdentifier identifier);
  // Seconds left in the background; the largest double while not in the background.
  double backgroundTimeRemaining() const;
  void setBackgroundTimeLimit(double seconds) { backgroundLimit_ = seconds; }
  std::vector<BackgroundTaskIdentifier> runningBackgroundTasks() const;

  // --- Push notifications
  void registerForRemoteNotificationTypes(uint32_t types);
  void unregisterForRemoteNotifications();
  // The types of the last registration (None after unregistering) and how many were asked.
  uint32_t registeredRemoteNotificationTypes() const { return remoteTypes_; }
  int64_t remoteNotificationRegistrations() const { return remoteRegistrations_; }
  // What the system answers, and pushes it delivers.
  void deliverDeviceToken(const Data& token);
  void deliverRemoteNotificationRegistrationError(const ErrorInfo& error);
  void deliverRemoteNotification(const Value& userInfo);
  void deliverLocalNotification(const Value& notification);

  // --- Status bar and activity indicator. Style numbers as the phone's (0 default, 1 black
  // translucent, 2 black opaque).
  int32_t statusBarStyle() const { return statusBarStyle_; }
  void setStatusBarStyle(int32_t style, bool animated = false);
  bool isStatusBarHidden() const { return statusBarHidden_; }
  void setStatusBarHidden(bool hidden, bool animated = false);
  // (0, 0, screen width, 20) while shown, empty while hidden.
  Rect statusBarFrame() const;
  bool isNetworkActivityIndicatorVisible() const { return activityIndicator_; }
  void setNetworkActivityIndicatorVisible(bool v) { activityIndicator_ = v; }

 private:
  void post(const char* name);
  void expireBackgroundTime();

  std::shared_ptr<ApplicationDelegate> delegate_;
  ApplicationState state_ = ApplicationState::Active;
  bool launched_ = false;
  std::weak_ptr<Window> keyWindow_;
  int ignoringInteraction_ = 0;
  std::vector<std::string> openedURLs_;
  std::function<bool(const std::string&)> openURLHandler_;
  std::function<bool(const std::string&)> canOpenURLHandler_;
  int64_t badge_ = 0;
  BackgroundTaskIdentifier nextTask_ = 1;
  std::map<BackgroundTaskIdentifier, std::function<void()>> tasks_;
  double backgroundLimit_ = 600;
  std::optional<MonoTime> backgroundSince_;
  std::shared_ptr<Timer> backgroundTimer_;
  uint32_t remoteTypes_ = RemoteNotificationType::None;
  int64_t remoteRegistrations_ = 0;
  int32_t statusBarStyle_ = 0;
  bool statusBarHidden_ = false;
  bool activityIndicator_ = false;
};

}  // namespace platform
