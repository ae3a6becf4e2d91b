#pragma once
// An item of a navigation bar: a titled button the bar makes (tapping it runs the item's action),
// or a custom view the screen supplies (a button with its own targets, a label...), shown as it is.

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace platform {

class View;

enum class BarButtonItemStyle : int32_t { Plain = 0, Bordered = 1, Done = 2 };

class BarButtonItem {
 public:
  using Action = std::function<void()>;

  static std::shared_ptr<BarButtonItem> itemWithTitle(std::string title, BarButtonItemStyle style, Action action);
  static std::shared_ptr<BarButtonItem> itemWithCustomView(std::shared_ptr<View> view);

  const std::string& title() const { return title_; }
  void setTitle(std::string title) { title_ = std::move(title); }
  BarButtonItemStyle style() const { return style_; }
  void setStyle(BarButtonItemStyle style) { style_ = style; }
  const std::shared_ptr<View>& customView() const { return customView_; }
  void setCustomView(std::shared_ptr<View> view) { customView_ = std::move(view); }
  const Action& action() const { return action_; }
  void setAction(Action action) { action_ = std::move(action); }
  bool isEnabled() const { return enabled_; }
  void setEnabled(bool enabled) { enabled_ = enabled; }
  int64_t tag() const { return tag_; }
  void setTag(int64_t tag) { tag_ = tag; }

 private:
  std::string title_;
  BarButtonItemStyle style_ = BarButtonItemStyle::Plain;
  std::shared_ptr<View> customView_;
  Action action_;
  bool enabled_ = true;
  int64_t tag_ = 0;
};

}  // namespace platform
