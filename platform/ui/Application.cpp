/*
 * Runs the process-wide application object. One shared instance drives the life-cycle state
 * machine, telling the delegate and posting a notification at each step, and holds the
 * background-task table, URL requests, push registration and status bar values that the host or
 * tests set and read. transition() is where state_ changes after launch; launch(),
 * moveToBackground() and returnToForeground() go through it. New touches are hit-tested against
 * the visible windows here before each window delivers the event.
 */
#include "platform/ui/Application.h"

#include <algorithm>
#include <functional>

#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Timer.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Event.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/MenuController.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Responder.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextMeasurer.h"
#include "platform/ui/UIDevice.h"
#include "platform/ui/Transaction.h"
#include "platform/ui/ViewAnimator.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace platform {

namespace {
std::shared_ptr<Application>& instance() {
  // Created on first use; resetForTesting() replaces it, so a caller keeping an old pointer keeps
  // the old object.
  static std::shared_ptr<Application> app = std::make_shared<Application>();
  return app;
}
}  // namespace

std::shared_ptr<Application> Application::sharedApplication() { return instance(); }

void Application::resetForTesting() {
  auto old = instance();
  // Swaps in the new instance first, then stops the old background timer so its expiry cannot
  // reach the old task handlers.
  instance() = std::make_shared<Application>();
  if (old && old->backgroundTimer_) old->backgroundTimer_->invalidate();
  AlertView::resetForTesting();
  ActionSheet::resetForTesting();
  MenuController::resetForTesting();
  Keyboard::resetForTesting();
  Responder::resetForTesting();
  Window::resetForTesting();
  View::resetForTesting();
  Screen::resetForTesting();
  UIDevice::resetForTesting();
  Transaction::resetForTesting();
  ViewAnimator::resetForTesting();
  TextMeasurer::setFunction(nullptr);
}

void Application::post(const char* name) {
  NotificationCenter::defaultCenter().postNotificationName(name, Value(std::static_pointer_cast<ValueObject>(shared_from_this())));
}

bool Application::launch(std::shared_ptr<ApplicationDelegate> delegate, const Value& launchOptions) {
  delegate_ = std::move(delegate);
  launched_ = true;
  state_ = ApplicationState::Inactive;
  // Without a delegate, launching counts as success.
  bool ok = delegate_ ? delegate_->applicationDidFinishLaunchingWithOptions(*this, launchOptions) : true;
  post(kDidFinishLaunchingNotification);
  // The state is Inactive here, so this ends Active with didBecomeActive.
  transition(Transition::BecomeActive);
  return ok;
}

int Application::main(std::shared_ptr<ApplicationDelegate> delegate, const Value& launchOptions) {
  launch(std::move(delegate), launchOptions);
  // Blocks until terminate() stops the main run loop; the result is always 0.
  RunLoop::main()->run();
  return 0;
}

void Application::terminate() {
  if (delegate_) delegate_->applicationWillTerminate(*this);
  post(kWillTerminateNotification);
  RunLoop::main()->stop();
}

void Application::transition(Transition step) {
  switch (step) {
    case Transition::ResignActive:
      if (state_ != ApplicationState::Active) return;
      state_ = ApplicationState::Inactive;
      if (delegate_) delegate_->applicationWillResignActive(*this);
      post(kWillResignActiveNotification);
      return;
    case Transition::EnterBackground:
      if (state_ == ApplicationState::Background) return;
      // Leaving the active state, the delegate hears willResignActive before didEnterBackground.
      if (state_ == ApplicationState::Active) transition(Transition::ResignActive);
      state_ = ApplicationState::Background;
      backgroundSince_ = Clock::now();
      // A previous timer is stopped so only one expiry is pending.
      if (backgroundTimer_) backgroundTimer_->invalidate();
      {
        // Captures the instance weakly so a replaced or freed application runs no expiry.
        std::weak_ptr<Application> weak = instance();
        // After backgroundLimit_ seconds (600 by default) the expiration handlers run, unless
        // returning to the foreground invalidated the timer first.
        backgroundTimer_ = Timer::scheduled(seconds(backgroundLimit_), false, [weak] {
          if (auto app = weak.lock()) app->expireBackgroundTime();
        }, RunLoop::main());
      }
      if (delegate_) delegate_->applicationDidEnterBackground(*this);
      post(kDidEnterBackgroundNotification);
      return;
    case Transition::EnterForeground:
      if (state_ != ApplicationState::Background) return;
      state_ = ApplicationState::Inactive;
      // With no start time, backgroundTimeRemaining() reports the largest double again.
      backgroundSince_.reset();
      if (backgroundTimer_) backgroundTimer_->invalidate();
      if (delegate_) delegate_->applicationWillEnterForeground(*this);
      post(kWillEnterForegroundNotification);
      return;
    case Transition::BecomeActive:
      if (state_ == ApplicationState::Active) return;
      // From the background the delegate hears willEnterForeground, then didBecomeActive.
      if (state_ == ApplicationState::Background) transition(Transition::EnterForeground);
      state_ = ApplicationState::Active;
      if (delegate_) delegate_->applicationDidBecomeActive(*this);
      post(kDidBecomeActiveNotification);
      return;
    case Transition::BackgroundTimeExpired:
      if (state_ != ApplicationState::Background) return;
      expireBackgroundTime();
      return;
  }
}

void Application::moveToBackground() { transition(Transition::EnterBackground); }
void Application::returnToForeground() { transition(Transition::BecomeActive); }

void Application::receiveMemoryWarning() {
  if (delegate_) delegate_->applicationDidReceiveMemoryWarning(*this);
  post(kDidReceiveMemoryWarningNotification);
  // Every screen that windows hold hears it (those off screen drop their views).
  std::vector<std::shared_ptr<ViewController>> screens;
  // std::function lets the lambda call itself; the find check skips a controller reached twice,
  // and null ends a branch.
  std::function<void(const std::shared_ptr<ViewController>&)> collect = [&](const std::shared_ptr<ViewController>& c) {
    if (!c || std::find(screens.begin(), screens.end(), c) != screens.end()) return;
    screens.push_back(c);
    for (auto& child : c->childViewControllers()) collect(child);
    collect(c->presentedViewController());
  };
  for (auto& w : Window::visibleWindows()) collect(w->rootViewController());
  // Controllers hear the warning after the delegate and the notification.
  for (auto& c : screens) c->didReceiveMemoryWarning();
}

void Application::expireBackgroundTime() {
  if (backgroundTimer_) backgroundTimer_->invalidate();
  // Handlers usually end their own task; copy first.
  auto handlers = tasks_;
  for (auto& [id, handler] : handlers) {
    // The count check skips any task ended by an earlier handler in this pass; tasks that no
    // handler ends stay in tasks_.
    if (tasks_.count(id) && handler) handler();
  }
}

void Application::setKeyWindow(const std::shared_ptr<Window>& window) { keyWindow_ = window; }

std::vector<std::shared_ptr<Window>> Application::windows() const { return Window::visibleWindows(); }

void Application::sendEvent(Event& event) {
  if (isIgnoringInteractionEvents()) return;
  auto windows = Window::visibleWindows();
  for (auto& t : event.allTouches()) {
    // Only new touches not yet bound to a window are hit-tested; a touch keeps its window for
    // later phases.
    if (t->phase() != Touch::Phase::Began || t->window()) continue;
    MenuController::touchWillBeginAt(t->screenLocation());
    // Walks the list from its end so the topmost window is tried first.
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
      Point p = (*it)->convertFromSuperview(t->screenLocation());
      if ((*it)->hitTest(p, &event)) {
        // A touch that hits no window stays unbound and reaches no window.
        t->setWindow(*it);
        break;
      }
    }
  }
  std::vector<std::shared_ptr<Window>> targets;
  for (auto& t : event.allTouches()) {
    auto w = t->window();
    if (w && std::find(targets.begin(), targets.end(), w) == targets.end()) targets.push_back(w);
  }
  // Each window gets the whole event once, however many of its touches it holds.
  for (auto& w : targets) w->sendEvent(event);
}

// A counter, so begin/end pairs nest: two begins need two ends.
void Application::beginIgnoringInteractionEvents() { ignoringInteraction_++; }

void Application::endIgnoringInteractionEvents() {
  // Extra ends stop at zero.
  if (ignoringInteraction_ > 0) ignoringInteraction_--;
}

bool Application::openURL(const std::string& url) {
  // Recorded even when no handler answers.
  openedURLs_.push_back(url);
  return openURLHandler_ ? openURLHandler_(url) : false;
}

bool Application::canOpenURL(const std::string& url) {
  if (canOpenURLHandler_) return canOpenURLHandler_(url);
  // Without a check handler, asking falls back to calling the open handler itself.
  return openURLHandler_ ? openURLHandler_(url) : false;
}

bool Application::deliverOpenURL(const std::string& url, const std::string& sourceApplication,
                                 const Value& annotation) {
  if (!delegate_) return false;
  // The four-argument form wins when it answers; nullopt means not implemented and falls through
  // to the one-argument form.
  if (auto r = delegate_->applicationOpenURLSourceApplicationAnnotation(*this, url, sourceApplication, annotation)) {
    return *r;
  }
  if (auto r = delegate_->applicationHandleOpenURL(*this, url)) return *r;
  return false;
}

Application::BackgroundTaskIdentifier Application::beginBackgroundTaskWithExpirationHandler(
    std::function<void()> handler) {
  // Identifiers start at 1; when the counter wraps past 4294967295 to 0, the invalid identifier,
  // it is set back to 1.
  BackgroundTaskIdentifier id = nextTask_++;
  if (nextTask_ == kInvalidBackgroundTask) nextTask_ = 1;
  tasks_[id] = std::move(handler);
  return id;
}

void Application::endBackgroundTask(BackgroundTaskIdentifier identifier) {
  // The invalid identifier is ignored silently; any other unknown one only logs a warning.
  if (identifier == kInvalidBackgroundTask) return;
  if (!tasks_.erase(identifier)) TWYN_LOG_WARN("ending background task {} that is not running", identifier);
}

double Application::backgroundTimeRemaining() const {
  // Example: with limit 600 and 250 s spent this gives 350; past the limit it stays at 0.
  if (state_ != ApplicationState::Background || !backgroundSince_) return std::numeric_limits<double>::max();
  double spent = toSeconds(Clock::now() - *backgroundSince_);
  return std::max(0.0, backgroundLimit_ - spent);
}

std::vector<Application::BackgroundTaskIdentifier> Application::runningBackgroundTasks() const {
  std::vector<BackgroundTaskIdentifier> out;
  for (auto& [id, h] : tasks_) out.push_back(id);
  return out;
}

void Application::registerForRemoteNotificationTypes(uint32_t types) {
  remoteTypes_ = types;
  // Counts every call, including repeats of the same types; unregistering leaves the count alone.
  remoteRegistrations_++;
}

void Application::unregisterForRemoteNotifications() { remoteTypes_ = RemoteNotificationType::None; }

void Application::deliverDeviceToken(const Data& token) {
  if (delegate_) delegate_->applicationDidRegisterForRemoteNotificationsWithDeviceToken(*this, token);
}

void Application::deliverRemoteNotificationRegistrationError(const ErrorInfo& error) {
  if (delegate_) delegate_->applicationDidFailToRegisterForRemoteNotificationsWithError(*this, error);
}

void Application::deliverRemoteNotification(const Value& userInfo) {
  if (delegate_) delegate_->applicationDidReceiveRemoteNotification(*this, userInfo);
}

void Application::deliverLocalNotification(const Value& notification) {
  if (delegate_) delegate_->applicationDidReceiveLocalNotification(*this, notification);
}

void Application::setStatusBarStyle(int32_t style, bool animated) {
  (void)animated;
  statusBarStyle_ = style;
}

void Application::setStatusBarHidden(bool hidden, bool animated) {
  (void)animated;
  statusBarHidden_ = hidden;
}

Rect Application::statusBarFrame() const {
  if (statusBarHidden_) return Rect();
  // 20 points tall across the main screen's width.
  return Rect(0, 0, Screen::mainScreen()->bounds().width(), 20);
}

}  // namespace platform
