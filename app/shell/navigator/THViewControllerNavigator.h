#pragma once
// THViewControllerNavigator: the one router of the app's screens. Each screen is known by a short
// identifier; the navigator returns to an instance already on the navigation stack or makes a new
// one by class name (platform::ClassRegistry, registered as a platform::ViewController by the
// module that defines the screen), pushes or presents it, and hands it its argument through
// launchWithObject. It keeps a trail of every navigation in pathLog. Main thread only.

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Value.h"

namespace platform {
class NavigationController;
class ViewController;
}  // namespace platform

class THViewControllerNavigator {
 public:
  // Present types: 1 push (the default; any value other than 2), 2 modal.
  static constexpr int32_t kPresentTypePush = 1;
  static constexpr int32_t kPresentTypeModal = 2;
  // A new screen whose view is not loaded yet gets its object this many seconds after showing.
  static constexpr double kDeferredObjectDelay = 0.001;

  // Makes the process-wide navigator on the controller (an earlier one is released).
  static std::shared_ptr<THViewControllerNavigator> initWithNavigationViewController(
      const std::shared_ptr<platform::NavigationController>& controller);
  // The process-wide navigator; null before start-up made it.
  static std::shared_ptr<THViewControllerNavigator> sharedNavigator();
  static void resetForTesting();

  explicit THViewControllerNavigator(std::shared_ptr<platform::NavigationController> controller);

  // The fixed identifier -> screen class name table.
  static const std::map<std::string, std::string>& identifierTable();

  const std::shared_ptr<platform::NavigationController>& naviController() const { return naviController_; }
  const std::map<std::string, std::string>& viewControllerMap() const { return identifierTable(); }
  const std::string& pathLog() const { return pathLog_; }

  void navigateWithIdentifier(const std::string& identifier, const platform::Value& object, bool animated = false,
                              int32_t presentType = kPresentTypePush);
  void pushViewControllerWithIdentifier(const std::string& identifier, const platform::Value& object, bool animated);
  void addViewControllerWithIdentifier(const std::string& identifier, const platform::Value& object, bool animated,
                                       int32_t presentType);
  void popToViewControllerWithIdentifier(const std::string& identifier, const platform::Value& object, bool animated);
  void presentModelViewControllerWidthIdentifier(const std::string& identifier, bool animated,
                                                 const platform::Value& object);
  void presentModelViewController(const std::shared_ptr<platform::ViewController>& controller, bool animated);
  void dismissModalViewControllerAnimated(bool animated);

  // A new screen of the identifier's class; null for an identifier outside the table or a class
  // that is not registered as a screen.
  std::shared_ptr<platform::ViewController> controllerWithIdentifier(const std::string& identifier) const;
  std::shared_ptr<platform::ViewController> currentViewController() const;
  // The identifier of the visible screen (a modally presented one counts); absent when its
  // class is not in the table.
  std::optional<std::string> currentViewControllerIdentifier() const;
  std::optional<std::string> viewControllerIdentifierWithViewController(
      const std::shared_ptr<platform::ViewController>& controller) const;
  bool hasViewControllerWithIdentifier(const std::string& identifier) const;
  void passObjectToCurrentViewController(const platform::Value& object);

  // While the privacy lock's unlock screen shows, every change of screens asked of the navigator
  // (a push's screen, say) waits until the code is typed: nothing opens over the lock or pops the
  // screen it covers. The lock releases them once unlocked and drops them at a log-off; only the
  // latest kMaxHeldNavigations are kept.
  static constexpr size_t kMaxHeldNavigations = 8;
  bool isLockedBehindUnlockScreen() const;
  size_t heldNavigationCount() const { return held_.size(); }
  void releaseHeldNavigations();
  void dropHeldNavigations() { held_.clear(); }

 private:
  std::shared_ptr<platform::ViewController> lowestWithIdentifier(const std::string& identifier) const;
  // Keeps the change for later when the unlock screen shows; answers whether it was kept.
  bool holdWhileLocked(std::function<void()> change);

  std::shared_ptr<platform::NavigationController> naviController_;
  std::string pathLog_ = "[start]";
  std::deque<std::function<void()>> held_;
};
