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

  // A picture behind the bar's content (stretched to the bar); none: the bar's colour shows.
  const std::shared_ptr<Image>& backgroundImage() const { return backgroundImage_; }
  void setBackgroundImage(std::shared_ptr<Image> image);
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
