/*
 * Turns a NavigationItem into the bar's subviews. The title label is made once in the constructor,
 * and an optional background image view sits at index 0. The left, back, right and custom-title
 * views are rebuilt from scratch by refresh whenever the item is replaced or its change handler
 * fires. showItem registers that handler on the new item, and detachTop removes it before another
 * item is shown and when the bar is destroyed. refresh ends by calling layoutSubviews, which pins
 * the side views to the margins and narrows the title to fit between them.
 */
#include "platform/ui/NavigationBar.h"

#include <algorithm>

#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationItem.h"

namespace platform {

namespace {

constexpr double kItemHeight = 30;
constexpr double kItemPadding = 10;

// Width is the fitted title plus padding on both sides, at least 50. For example, a 24-wide title
// gives max(50, 44) = 50 and an 80-wide one gives 100. The height is always kItemHeight.
std::shared_ptr<Button> titledButton(const std::string& title) {
  auto button = Button::buttonWithType(ButtonType::Custom);
  button->setTitle(title, ControlState::Normal);
  button->setTitleColor(Color::whiteColor(), ControlState::Normal);
  button->setBackgroundColor(Color::rgba(0.33, 0.4, 0.49));
  button->layer()->setCornerRadius(5);
  button->sizeToFit();
  Size fitted = button->bounds().size;
  button->setFrame(Rect(0, 0, std::max(50.0, fitted.width + 2 * kItemPadding), kItemHeight));
  return button;
}

}  // namespace

NavigationBar::NavigationBar(const Rect& frame) : View(frame) {
  setBackgroundColor(Color::rgba(0.44, 0.52, 0.62));
  // The label starts out covering the whole bar; layoutSubviews later narrows it between the side
  // items.
  titleLabel_ = std::make_shared<Label>(Rect(0, 0, frame.width(), frame.height()));
  titleLabel_->setBackgroundColor(std::nullopt);
  titleLabel_->setTextColor(Color::whiteColor());
  titleLabel_->setFont(Font::boldSystemFont(20));
  titleLabel_->setTextAlignment(TextAlignment::Center);
  addSubview(titleLabel_);
}

NavigationBar::~NavigationBar() { detachTop(); }

// While a title view shows, the label still holds the item's title text, so the hidden state is
// what decides the answer.
std::string NavigationBar::title() const { return titleLabel_->isHidden() ? std::string() : titleLabel_->text(); }

void NavigationBar::setTitle(const std::string& title) {
  // The item made here gets no change handler, and with previous_ cleared no back button can show.
  detachTop();
  top_ = std::make_shared<NavigationItem>(title);
  previous_.reset();
  backAction_ = nullptr;
  refresh();
}

std::shared_ptr<View> NavigationBar::titleView() const { return customTitleView_; }

void NavigationBar::detachTop() {
  if (top_) top_->clearChangeHandler(this);
}

void NavigationBar::showItem(const std::shared_ptr<NavigationItem>& top, const std::shared_ptr<NavigationItem>& previous,
                             std::function<void()> backAction) {
  detachTop();
  top_ = top;
  previous_ = previous;
  backAction_ = std::move(backAction);
  // The handler captures the raw this pointer, which is why detachTop must run before this bar
  // goes away.
  if (top_) {
    // The bar clears its handler when it shows another item or goes away.
    top_->setChangeHandler(this, [this] { refresh(); });
  }
  refresh();
}

void NavigationBar::setBackgroundImage(std::shared_ptr<Image> image) {
  backgroundImage_ = std::move(image);
  // A null image removes the background view entirely, letting the bar's background colour show.
  if (!backgroundImage_) {
    if (backgroundView_) backgroundView_->removeFromSuperview();
    backgroundView_.reset();
    return;
  }
  if (!backgroundView_) {
    backgroundView_ = std::make_shared<ImageView>(bounds());
    // Index 0 keeps the picture behind the title and items. Its frame is set again in every
    // layoutSubviews.
    insertSubviewAtIndex(backgroundView_, 0);
  }
  backgroundView_->setImage(backgroundImage_);
  setNeedsLayout();
}

std::shared_ptr<View> NavigationBar::viewForItem(const std::shared_ptr<BarButtonItem>& item) {
  if (!item) return nullptr;
  // A custom view is returned as is: the bar neither resizes it nor wires the item's action to it.
  if (item->customView()) return item->customView();
  auto button = titledButton(item->title());
  button->setEnabled(item->isEnabled());
  // The weak pointer keeps the button from holding the item alive, and the enabled state is
  // checked again at tap time.
  std::weak_ptr<BarButtonItem> weak = item;
  button->addTarget(this, [weak](const std::shared_ptr<Control>&) {
    auto it = weak.lock();
    if (it && it->isEnabled() && it->action()) it->action()();
  }, ControlEvents::TouchUpInside);
  return button;
}

void NavigationBar::refresh() {
  for (auto* slot : {&leftView_, &rightView_, &customTitleView_}) {
    // A slot's view is removed only while this bar is still its superview, so a view that now sits
    // elsewhere is left there.
    if (*slot && (*slot)->superviewPointer() == this) (*slot)->removeFromSuperview();
    slot->reset();
  }
  if (backButton_) backButton_->removeFromSuperview();
  backButton_.reset();

  std::shared_ptr<NavigationItem> top = top_;
  titleLabel_->setText(top ? top->title() : std::string());
  if (top && top->titleView()) {
    customTitleView_ = top->titleView();
    titleLabel_->setHidden(true);
    addSubview(customTitleView_);
  } else {
    titleLabel_->setHidden(false);
  }
  // A left item takes the left edge over the back button. The back button needs a screen below and
  // must not be hidden by the item.
  if (top && top->leftBarButtonItem()) {
    leftView_ = viewForItem(top->leftBarButtonItem());
  } else if (top && previous_ && !top->hidesBackButton()) {
    // For example, with no back item and the previous title "Inbox", the button reads "Inbox";
    // with an empty title too, it reads kDefaultBackTitle.
    std::string backTitle = previous_->backBarButtonItem() ? previous_->backBarButtonItem()->title() : previous_->title();
    if (backTitle.empty()) backTitle = kDefaultBackTitle;
    backButton_ = titledButton(backTitle);
    // The action is copied at refresh time; a later showItem rebuilds the button with its own
    // copy.
    auto action = backAction_;
    backButton_->addTarget(this, [action](const std::shared_ptr<Control>&) {
      if (action) action();
    }, ControlEvents::TouchUpInside);
  }
  if (top && top->rightBarButtonItem()) rightView_ = viewForItem(top->rightBarButtonItem());
  // Subviews added later draw above earlier ones.
  if (leftView_) addSubview(leftView_);
  if (backButton_) addSubview(backButton_);
  if (rightView_) addSubview(rightView_);
  setNeedsLayout();
  // Laying out directly gives the new views correct frames at once rather than on the next layout
  // pass.
  layoutSubviews();
}

void NavigationBar::layoutSubviews() {
  Rect b = bounds();
  if (backgroundView_) backgroundView_->setFrame(b);
  // Centres vertically at the view's own height; a 30-high button in a 44-high bar gets y = 7.
  auto centreY = [&](const std::shared_ptr<View>& v, double x) {
    Rect f = v->frame();
    v->setFrame(Rect(x, b.origin.y + (b.height() - f.height()) / 2, f.width(), f.height()));
  };
  double leftEdge = kEdgeMargin;
  double rightEdge = b.width() - kEdgeMargin;
  // At most one of leftView_ and backButton_ is set after refresh; a null backButton_ casts to
  // null and skips this block.
  if (auto left = leftView_ ? leftView_ : std::static_pointer_cast<View>(backButton_)) {
    centreY(left, kEdgeMargin);
    leftEdge = left->frame().maxX() + kEdgeMargin;
  }
  if (rightView_) {
    centreY(rightView_, b.width() - kEdgeMargin - rightView_->frame().width());
    rightEdge = rightView_->frame().minX() - kEdgeMargin;
  }
  // The title is centred on the bar, narrowed symmetrically so that it clears both sides.
  double half = std::max(0.0, std::min(b.width() / 2 - leftEdge, rightEdge - b.width() / 2));
  titleLabel_->setFrame(Rect(b.width() / 2 - half, b.origin.y, 2 * half, b.height()));
  // A custom title view keeps its own size and is centred on the bar without the narrowing the
  // label gets.
  if (customTitleView_) {
    Rect f = customTitleView_->frame();
    customTitleView_->setFrame(Rect((b.width() - f.width()) / 2, b.origin.y + (b.height() - f.height()) / 2,
                                    f.width(), f.height()));
  }
}

}  // namespace platform
