#pragma once
// The shared edit menu: a row of items shown above (or below) a target rectangle of a view. It
// shows only while some responder is first responder, hides when the first responder changes, when
// a touch begins outside it, or when an item is tapped (the item's action then runs). It posts the
// phone's will/did show and hide notifications (object: the menu controller).

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"
#include "platform/graphics/Geometry.h"

namespace platform {

class View;
class Window;

struct MenuItem {
  std::string title;
  std::function<void()> action;
};

class MenuController : public std::enable_shared_from_this<MenuController>, public ValueObject {
 public:
  static constexpr const char* kWillShowMenuNotification = "UIMenuControllerWillShowMenuNotification";
  static constexpr const char* kDidShowMenuNotification = "UIMenuControllerDidShowMenuNotification";
  static constexpr const char* kWillHideMenuNotification = "UIMenuControllerWillHideMenuNotification";
  static constexpr const char* kDidHideMenuNotification = "UIMenuControllerDidHideMenuNotification";
  static constexpr double kItemHeight = 43;

  static std::shared_ptr<MenuController> sharedMenuController();
  std::string className() const override { return "MenuController"; }

  const std::vector<MenuItem>& menuItems() const { return items_; }
  void setMenuItems(std::vector<MenuItem> items);
  // The rectangle (in the view's coordinates) the menu points at.
  void setTargetRect(const Rect& rect, const std::shared_ptr<View>& view);
  Rect targetRect() const { return target_; }
  std::shared_ptr<View> targetView() const { return targetView_.lock(); }
  bool isMenuVisible() const { return visible_; }
  // Showing needs items, a target view in a window and a first responder; otherwise nothing shows.
  void setMenuVisible(bool visible, bool animated = false);
  void update();
  // The menu's frame on screen while it shows.
  Rect menuFrame() const;
  // The item titles in the order shown.
  std::vector<std::string> visibleItemTitles() const;

  // For the toolkit.
  static void firstResponderDidChange();
  static void touchWillBeginAt(Point screenPoint);
  static void resetForTesting();

 private:
  void build();
  void hide();

  std::vector<MenuItem> items_;
  Rect target_;
  std::weak_ptr<View> targetView_;
  bool visible_ = false;
  std::shared_ptr<Window> window_;
};

}  // namespace platform
