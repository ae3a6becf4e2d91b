#pragma once
// The bar along the top of a navigation controller. It shows the top screen's navigation item:
// the title (or the item's title view) centred, the left item or else the back button at the left
// edge, the right item at the right edge. Items with a custom view show that view; titled items
// show a button the bar makes, which runs the item's action when tapped.

#include <functional>
#include <memory>
#include <string>

#include "platform/ui/View.h"

namespace platform {

class BarButtonItem;
class Button;
class Image;
class ImageView;
class Label;
class NavigationItem;

// The bar heights a background picture is for: the portrait bar, or the lower landscape bar.
enum class BarMetrics : int32_t { Default = 0, LandscapePhone = 1 };

class NavigationBar : public View {
 public:
  static constexpr double kEdgeMargin = 5;
  static constexpr const char* kDefaultBackTitle = "Back";

  explicit NavigationBar(const Rect& frame);
  ~NavigationBar() override;

  // The title text shown (empty while a title view shows).
  std::string title() const;
  // Shows a plain title with no items.
  void setTitle(const std::string& title);

  // Shows the top screen's item. `previous` is the item of the screen below (none at the root);
  // the back button, when it shows, runs `backAction`.
  void showItem(const std::shared_ptr<NavigationItem>& top, const std::shared_ptr<NavigationItem>& previous,
                std::function<void()> backAction);
  const std::shared_ptr<NavigationItem>& topItem() const { return top_; }

  // What shows now (null when nothing shows there).
  const std::shared_ptr<Button>& backButton() const { return backButton_; }
  const std::shared_ptr<View>& leftView() const { return leftView_; }
  const std::shared_ptr<View>& rightView() const { return rightView_; }
  std::shared_ptr<View> titleView() const;

  // A picture behind the bar's content (stretched to the bar); none: the bar's colour shows. Screens
  // are portrait, so the default metrics' picture is the one shown.
  std::shared_ptr<Image> backgroundImage(BarMetrics metrics = BarMetrics::Default) const;
  void setBackgroundImage(std::shared_ptr<Image> image, BarMetrics metrics = BarMetrics::Default);
  bool isTranslucent() const { return translucent_; }
  void setTranslucent(bool translucent) { translucent_ = translucent; }

  void layoutSubviews() override;

 private:
  void refresh();
  std::shared_ptr<View> viewForItem(const std::shared_ptr<BarButtonItem>& item);
  void detachTop();

  std::shared_ptr<Label> titleLabel_;
  std::shared_ptr<ImageView> backgroundView_;
  std::shared_ptr<Image> backgroundImage_;
  std::shared_ptr<Image> landscapeBackgroundImage_;
  bool translucent_ = false;
  std::shared_ptr<NavigationItem> top_;
  std::shared_ptr<NavigationItem> previous_;
  std::function<void()> backAction_;
  std::shared_ptr<Button> backButton_;
  std::shared_ptr<View> leftView_;
  std::shared_ptr<View> rightView_;
  std::shared_ptr<View> customTitleView_;
};

}  // namespace platform
