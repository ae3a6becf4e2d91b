#pragma once
// What a screen shows in its navigation controller's bar while it is on top: a title (or a title
// view in its place), left and right bar items, and whether the back button shows. The back button
// shows on every screen but the root unless the screen hides it or has a left item; it carries the
// previous screen's back title (its backBarButtonItem's title, else its title, else "Back") and
// calls the top screen's handleReturn() (which pops, unless the screen does something else). A
// left item with a custom view is how a screen gives the back position an action of its own.
//
// Changes show in the bar at once when the item's screen is on top.

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace platform {

class BarButtonItem;
class View;

class NavigationItem {
 public:
  NavigationItem() = default;
  explicit NavigationItem(std::string title) : title_(std::move(title)) {}
  NavigationItem(const NavigationItem&) = delete;
  NavigationItem& operator=(const NavigationItem&) = delete;

  const std::string& title() const { return title_; }
  void setTitle(std::string title);
  // Shown in the title's place when set.
  const std::shared_ptr<View>& titleView() const { return titleView_; }
  void setTitleView(std::shared_ptr<View> view);
  const std::shared_ptr<BarButtonItem>& leftBarButtonItem() const { return left_; }
  void setLeftBarButtonItem(std::shared_ptr<BarButtonItem> item, bool animated = false);
  const std::shared_ptr<BarButtonItem>& rightBarButtonItem() const { return right_; }
  void setRightBarButtonItem(std::shared_ptr<BarButtonItem> item, bool animated = false);
  bool hidesBackButton() const { return hidesBackButton_; }
  void setHidesBackButton(bool hides, bool animated = false);
  // The back button the next screen shows for this one (only its title is used).
  const std::shared_ptr<BarButtonItem>& backBarButtonItem() const { return back_; }
  void setBackBarButtonItem(std::shared_ptr<BarButtonItem> item);

  // For the bar showing the item: told of every change. The item tells one bar at a time; a bar
  // clears only its own handler (a screen may move on to another navigation controller).
  void setChangeHandler(const void* owner, std::function<void()> handler) {
    changedOwner_ = owner;
    changed_ = std::move(handler);
  }
  void clearChangeHandler(const void* owner) {
    if (owner != changedOwner_) return;
    changedOwner_ = nullptr;
    changed_ = nullptr;
  }

 private:
  void changed() const {
    if (changed_) changed_();
  }

  std::string title_;
  std::shared_ptr<View> titleView_;
  std::shared_ptr<BarButtonItem> left_;
  std::shared_ptr<BarButtonItem> right_;
  std::shared_ptr<BarButtonItem> back_;
  bool hidesBackButton_ = false;
  const void* changedOwner_ = nullptr;
  std::function<void()> changed_;
};

}  // namespace platform
