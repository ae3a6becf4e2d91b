/*
 * Maps short string identifiers to screen class names and carries out every navigation on one
 * shared navigation controller. Lookups walk the stack from the bottom, new screens are created by
 * class name through the class registry, and each screen receives its object through
 * launchWithObject. While the unlock screen is visible, each navigation call is wrapped in a
 * closure and queued instead of run; releaseHeldNavigations replays the queue in order. pathLog_
 * gathers a text trail of each pop, push, modal and hold. sharedNavigator returns null until
 * initWithNavigationViewController has set the instance.
 */
#include "app/shell/navigator/THViewControllerNavigator.h"

#include "app/shell/lock/THLockPasswordController.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Immortal.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ViewController.h"

namespace {
platform::Immortal<std::shared_ptr<THViewControllerNavigator>> gNavigatorInstance;
}  // namespace

// Each call replaces the shared instance, so anything still holding the earlier navigator keeps
// its own stack reference and its own held queue.
std::shared_ptr<THViewControllerNavigator> THViewControllerNavigator::initWithNavigationViewController(
    const std::shared_ptr<platform::NavigationController>& controller) {
  *gNavigatorInstance = std::make_shared<THViewControllerNavigator>(controller);
  return *gNavigatorInstance;
}

std::shared_ptr<THViewControllerNavigator> THViewControllerNavigator::sharedNavigator() { return *gNavigatorInstance; }

void THViewControllerNavigator::resetForTesting() { gNavigatorInstance->reset(); }

THViewControllerNavigator::THViewControllerNavigator(std::shared_ptr<platform::NavigationController> controller)
    : naviController_(std::move(controller)) {}

// Each identifier names one class. The reverse lookup scans this table in key order, so if two
// identifiers named the same class, the alphabetically first one would be returned.
const std::map<std::string, std::string>& THViewControllerNavigator::identifierTable() {
  static const platform::Immortal<std::map<std::string, std::string>> table(std::map<std::string, std::string>{
      {"home", "THHomeViewController"},
      {"message", "THMessageViewController"},
      {"setting", "THMainSettingViewController"},
      {"login", "THLoginViewController"},
      {"invite", "THInviteViewController"},
      {"inviteSended", "THInviteSendedViewController"},
      {"inviteList", "THInviteListViewController"},
      {"reject", "THInviteRejectViewController"},
      {"inviteSuccess", "THInviteSuccessViewController"},
      {"record", "THLoveRecordsController"},
      {"together", "THPlayTogetherListViewController"},
      {"togetherWeb", "THAppWebviewController"},
      {"newRecord", "THLoveRecordAddViewController"},
      {"favoriteMsg", "THMessageFavoriteViewController"},
      {"lumoGroup", "SNSLumoFriendsGroupViewController"},
      {"anniversaryList", "THAnniversaryListViewController"},
      {"imagePreviewer", "THShowImageViewViewController"},
      {"poker", "THPokerViewController"},
      {"anniversaryEdit", "THAnniversaryEditViewController"},
      {"anniversaryFestival", "THFestivalsRemindControllerViewController"},
      {"anniversaryRecommend", "THAnniversaryRecommendController"},
      {"anniversaryDetail", "THAnniversaryDetailViewController"},
      {"introduce", "THIntroduceViewController"},
      {"emojiStore", "THEmojiModalViewController"},
      {"portraitSettring", "THPortraitSelectViewController"},
      {"anniversaryShared", "THAnniversaryShareViewController"},
      {"anniversarySharedToKestrel", "THAnniversaryKestrelSharedViewController"},
      {"hidesetting", "THSetArgDebugViewController"},
      {"moatkeep", "THMoatkeepViewController"},
  });
  return *table;
}

// Because the scan starts at the bottom, when a screen appears twice on the stack the deepest copy
// is returned, and popping to it discards the other.
std::shared_ptr<platform::ViewController> THViewControllerNavigator::lowestWithIdentifier(
    const std::string& identifier) const {
  if (!naviController_) return nullptr;
  for (const auto& controller : naviController_->viewControllers()) {
    if (viewControllerIdentifierWithViewController(controller) == identifier) return controller;
  }
  return nullptr;
}

bool THViewControllerNavigator::isLockedBehindUnlockScreen() const {
  return naviController_ && THLockPasswordController::isUnlockScreen(naviController_->visibleViewController());
}

// A return of true means the change was queued and the caller must stop there. Past
// kMaxHeldNavigations the oldest entries are dropped first, so only the newest ones replay.
bool THViewControllerNavigator::holdWhileLocked(std::function<void()> change) {
  if (!isLockedBehindUnlockScreen()) return false;
  pathLog_ += "->[held]";
  held_.push_back(std::move(change));
  while (held_.size() > kMaxHeldNavigations) held_.pop_front();
  return true;
}

void THViewControllerNavigator::releaseHeldNavigations() {
  // The queue is moved out and emptied before any change runs, so a change that is held again
  // lands in a fresh queue rather than the one being iterated.
  auto changes = std::move(held_);
  held_.clear();
  // A change may bring up the lock again (or another screen that holds): the rest wait again.
  for (auto& change : changes) change();
}

// A screen already on the stack is reused: the stack pops back to it and it is relaunched with the
// object, even a null one. Otherwise a new screen is added with the given present type.
void THViewControllerNavigator::navigateWithIdentifier(const std::string& identifier, const platform::Value& object,
                                                       bool animated, int32_t presentType) {
  if (holdWhileLocked([this, identifier, object, animated, presentType] {
        navigateWithIdentifier(identifier, object, animated, presentType);
      })) {
    return;
  }
  if (auto existing = lowestWithIdentifier(identifier)) {
    pathLog_ += "->[pop]" + identifier;
    naviController_->popToViewController(existing, animated);
    existing->launchWithObject(object);
    return;
  }
  addViewControllerWithIdentifier(identifier, object, animated, presentType);
}

void THViewControllerNavigator::pushViewControllerWithIdentifier(const std::string& identifier,
                                                                 const platform::Value& object, bool animated) {
  addViewControllerWithIdentifier(identifier, object, animated, kPresentTypePush);
}

void THViewControllerNavigator::addViewControllerWithIdentifier(const std::string& identifier,
                                                                const platform::Value& object, bool animated,
                                                                int32_t presentType) {
  if (holdWhileLocked([this, identifier, object, animated, presentType] {
        addViewControllerWithIdentifier(identifier, object, animated, presentType);
      })) {
    return;
  }
  auto controller = controllerWithIdentifier(identifier);
  // An unknown identifier or a missing navigation controller ends the call silently, after the
  // hold check has already passed.
  if (!controller || !naviController_) return;
  // Modal screens are presented from the visible screen, or from the navigation controller itself
  // when nothing is visible; any other present type pushes.
  if (presentType == kPresentTypeModal) {
    pathLog_ += "->[modal]" + identifier;
    auto visible = naviController_->visibleViewController();
    (visible ? visible : std::static_pointer_cast<platform::ViewController>(naviController_))
        ->presentViewController(controller, animated);
  } else {
    pathLog_ += "->[push]" + identifier;
    naviController_->pushViewController(controller, animated);
  }
  // A null object is never delivered. If the new screen's view is not loaded yet, delivery waits
  // kDeferredObjectDelay on the main queue, and the closure keeps the controller alive until then.
  if (object.isNull()) return;
  if (controller->isViewLoaded()) {
    controller->launchWithObject(object);
  } else {
    platform::DispatchQueue::main()->afterSeconds(kDeferredObjectDelay,
                                                  [controller, object] { controller->launchWithObject(object); });
  }
}

// Unlike navigateWithIdentifier, this never creates a screen. When the identifier is not on the
// stack, it hands the object to the screen just below the top and pops one level. With fewer than
// two screens it does nothing.
void THViewControllerNavigator::popToViewControllerWithIdentifier(const std::string& identifier,
                                                                  const platform::Value& object, bool animated) {
  if (!naviController_) return;
  if (holdWhileLocked(
          [this, identifier, object, animated] { popToViewControllerWithIdentifier(identifier, object, animated); })) {
    return;
  }
  if (auto existing = lowestWithIdentifier(identifier)) {
    naviController_->popToViewController(existing, animated);
    existing->launchWithObject(object);
    return;
  }
  const auto& stack = naviController_->viewControllers();
  if (stack.size() < 2) return;
  // The object reaches the lower screen before the pop begins.
  stack[stack.size() - 2]->launchWithObject(object);
  naviController_->popViewControllerAnimated(animated);
}

void THViewControllerNavigator::presentModelViewControllerWidthIdentifier(const std::string& identifier,
                                                                          bool animated,
                                                                          const platform::Value& object) {
  if (holdWhileLocked([this, identifier, animated, object] {
        presentModelViewControllerWidthIdentifier(identifier, animated, object);
      })) {
    return;
  }
  // The present is skipped when the visible screen already has this identifier, so a repeated
  // request does not stack a second copy. A visible screen without an identifier gives nullopt,
  // which never matches.
  if (currentViewControllerIdentifier() == identifier) return;
  addViewControllerWithIdentifier(identifier, object, animated, kPresentTypeModal);
}

void THViewControllerNavigator::presentModelViewController(const std::shared_ptr<platform::ViewController>& controller,
                                                           bool animated) {
  // This presents the given instance as it is, with no identifier check and no object delivery.
  if (holdWhileLocked([this, controller, animated] { presentModelViewController(controller, animated); })) return;
  if (naviController_ && controller) naviController_->presentViewController(controller, animated);
}

void THViewControllerNavigator::dismissModalViewControllerAnimated(bool animated) {
  if (!naviController_) return;
  // Never the unlock screen itself: it goes only when the code is typed.
  if (holdWhileLocked([this, animated] { dismissModalViewControllerAnimated(animated); })) return;
  // The screen shown modally, whichever screen of the stack presented it.
  if (naviController_->presentedViewController()) {
    naviController_->dismissModalViewControllerAnimated(animated);
  } else if (auto visible = naviController_->visibleViewController(); visible && visible->presentingViewController()) {
    visible->dismissModalViewControllerAnimated(animated);
  }
}

// Returns null for an identifier missing from the table; otherwise each call builds a new screen
// from its class name.
std::shared_ptr<platform::ViewController> THViewControllerNavigator::controllerWithIdentifier(
    const std::string& identifier) const {
  const auto& table = identifierTable();
  auto it = table.find(identifier);
  if (it == table.end()) return nullptr;
  return platform::ClassRegistry::shared().create<platform::ViewController>(it->second);
}

// Takes the stack's last entry, whereas currentViewControllerIdentifier asks for
// visibleViewController instead.
std::shared_ptr<platform::ViewController> THViewControllerNavigator::currentViewController() const {
  if (!naviController_ || naviController_->viewControllers().empty()) return nullptr;
  return naviController_->viewControllers().back();
}

std::optional<std::string> THViewControllerNavigator::currentViewControllerIdentifier() const {
  if (!naviController_) return std::nullopt;
  return viewControllerIdentifierWithViewController(naviController_->visibleViewController());
}

// Matching is on className(), so only an exact class name found in the table yields an identifier.
std::optional<std::string> THViewControllerNavigator::viewControllerIdentifierWithViewController(
    const std::shared_ptr<platform::ViewController>& controller) const {
  if (!controller) return std::nullopt;
  const std::string name = controller->className();
  for (const auto& [identifier, className] : identifierTable()) {
    if (className == name) return identifier;
  }
  return std::nullopt;
}

bool THViewControllerNavigator::hasViewControllerWithIdentifier(const std::string& identifier) const {
  return lowestWithIdentifier(identifier) != nullptr;
}

// Delivers through acceptObject rather than launchWithObject, and does nothing when the stack is
// empty.
void THViewControllerNavigator::passObjectToCurrentViewController(const platform::Value& object) {
  if (auto current = currentViewController()) current->acceptObject(object);
}
