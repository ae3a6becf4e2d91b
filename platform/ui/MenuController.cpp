/*
 * Manages the one shared menu, held in a static pointer that resetForTesting replaces.
 * setMenuVisible checks its conditions, posts will-show, marks the menu visible and builds it.
 * build measures the titles, places a status-bar-level window above or below the target in screen
 * coordinates, and fills it with one button per item. hide posts will-hide and did-hide and hides
 * the window; item taps, first-responder changes and outside touches trigger it.
 */
#include "platform/ui/MenuController.h"

#include <algorithm>

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/Responder.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextMeasurer.h"
#include "platform/ui/Window.h"

namespace platform {

namespace {
std::shared_ptr<MenuController>& instance() {
  // The shared instance is replaced only by resetForTesting, so a pointer kept from before a reset
  // refers to the old controller.
  static std::shared_ptr<MenuController> m = std::make_shared<MenuController>();
  return m;
}
const Font kItemFont = Font::boldSystemFont(14);
}  // namespace

std::shared_ptr<MenuController> MenuController::sharedMenuController() { return instance(); }

void MenuController::setMenuItems(std::vector<MenuItem> items) {
  items_ = std::move(items);
  // While the menu shows, new items are rebuilt at once.
  if (visible_) build();
}

void MenuController::setTargetRect(const Rect& rect, const std::shared_ptr<View>& view) {
  target_ = rect;
  targetView_ = view;
}

// The frame is empty while the menu is hidden.
Rect MenuController::menuFrame() const { return window_ && visible_ ? window_->frame() : Rect(); }

std::vector<std::string> MenuController::visibleItemTitles() const {
  std::vector<std::string> out;
  if (visible_) {
    for (auto& i : items_) out.push_back(i.title);
  }
  return out;
}

void MenuController::update() {
  if (visible_) build();
}

void MenuController::build() {
  auto view = targetView_.lock();
  Rect screen = Screen::mainScreen()->bounds();
  // The target goes to window coordinates and then is offset by the window's origin to reach
  // screen coordinates. Without a view, the rect is used as given.
  Rect target = view ? view->convertRectToView(target_, nullptr) : target_;
  if (auto w = view ? view->window() : nullptr) target = target.offsetBy(w->frame().origin.x, w->frame().origin.y);
  std::vector<double> widths;
  double total = 0;
  for (auto& item : items_) {
    // Each item is its single-line title width plus 24 points of padding.
    double w = TextMeasurer::sizeOfText(item.title, kItemFont, 0, 1).width + 24;
    widths.push_back(w);
    total += w;
  }
  // The row is centred on the target and clamped to the screen, or set at 0 when wider. For
  // example, a 320 screen, a 200 row and midX 300 give 200, clamped to 120.
  double x = std::clamp(target.midX() - total / 2, 0.0, std::max(0.0, screen.width() - total));
  // The menu sits 10 points above the target unless its top would fall below 20. For example, minY
  // 60 gives 7, so the menu goes 10 points below the target.
  double y = target.minY() - kItemHeight - 10;
  if (y < 20) y = target.maxY() + 10;
  // The window is created once and reused on every build.
  if (!window_) {
    window_ = std::make_shared<Window>(Rect(x, y, total, kItemHeight));
    window_->setWindowLevel(Window::kLevelStatusBar);
  }
  window_->setFrame(Rect(x, y, total, kItemHeight));
  window_->setBackgroundColor(Color::rgba(0.1, 0.1, 0.1, 0.9));
  // A copy of the subview list is iterated, because removing a subview changes the list.
  for (auto& s : std::vector(window_->subviews())) s->removeFromSuperview();
  double left = 0;
  std::weak_ptr<MenuController> weak = weak_from_this();
  for (size_t i = 0; i < items_.size(); ++i) {
    auto b = std::make_shared<Button>(Rect(left, 0, widths[i], kItemHeight));
    b->setTitle(items_[i].title, 0);
    b->titleLabel()->setFont(kItemFont);
    auto action = items_[i].action;
    // The button captures the controller weakly and hides the menu before running the item's
    // action.
    b->addTarget(this, [weak, action](const std::shared_ptr<Control>&) {
      if (auto m = weak.lock()) m->hide();
      if (action) action();
    }, ControlEvents::TouchUpInside);
    window_->addSubview(b);
    left += widths[i];
  }
  window_->setHidden(false);
}

void MenuController::setMenuVisible(bool visible, bool animated) {
  (void)animated;
  if (!visible) {
    hide();
    return;
  }
  // Already visible: rebuild only, with no notifications.
  if (visible_) {
    build();
    return;
  }
  auto view = targetView_.lock();
  // If any condition fails, nothing is shown and nothing is posted.
  if (items_.empty() || !view || !view->window() || !Responder::currentFirstResponder()) return;
  Value self(std::static_pointer_cast<ValueObject>(shared_from_this()));
  NotificationCenter::defaultCenter().postNotificationName(kWillShowMenuNotification, self);
  visible_ = true;
  build();
  NotificationCenter::defaultCenter().postNotificationName(kDidShowMenuNotification, self);
}

void MenuController::hide() {
  if (!visible_) return;
  // The extra reference keeps the controller alive through the notifications, even if an observer
  // replaces the shared instance.
  auto keep = shared_from_this();
  Value self(std::static_pointer_cast<ValueObject>(keep));
  NotificationCenter::defaultCenter().postNotificationName(kWillHideMenuNotification, self);
  visible_ = false;
  if (window_) window_->setHidden(true);
  NotificationCenter::defaultCenter().postNotificationName(kDidHideMenuNotification, self);
}

// The static hooks act on the current shared instance only.
void MenuController::firstResponderDidChange() { instance()->hide(); }

void MenuController::touchWillBeginAt(Point screenPoint) {
  auto m = instance();
  // A touch inside the menu's frame leaves the menu showing.
  if (m->visible_ && !m->menuFrame().contains(screenPoint)) m->hide();
}

void MenuController::resetForTesting() { instance() = std::make_shared<MenuController>(); }

}  // namespace platform
