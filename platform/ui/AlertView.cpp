/*
 * Builds and runs a modal alert view. The constructor stores the texts and button titles. show()
 * registers the alert with a file-wide overlay registry that hands back a window, and rebuild()
 * then creates the labels and buttons that layoutSubviews() stacks and centres on the main screen.
 * A button tap goes through tapButtonAtIndex() into dismissWithClickedButtonIndex(), which tells
 * the delegate before and after the overlay removes the alert. The visible_ flag decides whether
 * rebuilding, tapping and dismissing do anything.
 */
#include "platform/ui/AlertView.h"

#include <algorithm>

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Timer.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/ModalOverlays.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextMeasurer.h"
#include "platform/ui/Window.h"

namespace platform {

namespace {
// The AlertViews showing, with their windows.
ModalOverlays& overlays() {
  // Function-local static, built on first use: the one registry that show(), dismissal,
  // visibleAlerts() and resetForTesting() all share.
  static ModalOverlays o;
  return o;
}
constexpr double kWidth = 284;
constexpr double kButtonHeight = 43;
constexpr double kMargin = 12;
}  // namespace

AlertView::AlertView(std::string title, std::string message, std::weak_ptr<AlertViewDelegate> delegate,
                     std::optional<std::string> cancelButtonTitle, std::vector<std::string> otherButtonTitles)
    : View(Rect(0, 0, kWidth, 100)),
      title_(std::move(title)),
      message_(std::move(message)),
      delegate_(std::move(delegate)) {
  setBackgroundColor(Color::rgba(0.05, 0.13, 0.31, 0.9));
  layer()->setCornerRadius(8);
  // A cancel title becomes button 0, ahead of the other titles; without one cancelIndex_ stays -1.
  if (cancelButtonTitle) {
    cancelIndex_ = 0;
    buttonTitles_.push_back(std::move(*cancelButtonTitle));
  }
  for (auto& t : otherButtonTitles) buttonTitles_.push_back(std::move(t));
}

AlertView::~AlertView() = default;

void AlertView::setTitle(std::string t) {
  title_ = std::move(t);
  // Only a showing alert has subviews to refresh; a hidden one picks up the new text when show()
  // later rebuilds.
  if (visible_) rebuild();
}

void AlertView::setMessage(std::string m) {
  message_ = std::move(m);
  if (visible_) rebuild();
}

int64_t AlertView::addButtonWithTitle(std::string title) {
  buttonTitles_.push_back(std::move(title));
  if (visible_) rebuild();
  // The new title went last, so its index is the count minus one: with a cancel and two others,
  // the added button is 3.
  return numberOfButtons() - 1;
}

std::string AlertView::buttonTitleAtIndex(int64_t index) const {
  if (index < 0 || index >= numberOfButtons()) return {};
  return buttonTitles_[static_cast<size_t>(index)];
}

int64_t AlertView::firstOtherButtonIndex() const {
  // With the cancel at 0 this answers 1 when there are at least two buttons; with no cancel it
  // answers 0, and -1 when there are no buttons at all.
  for (int64_t i = 0; i < numberOfButtons(); ++i) {
    if (i != cancelIndex_) return i;
  }
  return -1;
}

void AlertView::rebuild() {
  // Iterates over a copy because removeFromSuperview() changes the subview list being walked;
  // every old label and button goes before the new ones are made.
  for (auto& s : std::vector(subviews())) s->removeFromSuperview();
  buttons_.clear();
  titleLabel_ = std::make_shared<Label>();
  titleLabel_->setBackgroundColor(std::nullopt);
  titleLabel_->setTextColor(Color::whiteColor());
  titleLabel_->setFont(Font::boldSystemFont(18));
  titleLabel_->setTextAlignment(TextAlignment::Center);
  titleLabel_->setNumberOfLines(0);
  titleLabel_->setText(title_);
  messageLabel_ = std::make_shared<Label>();
  messageLabel_->setBackgroundColor(std::nullopt);
  messageLabel_->setTextColor(Color::whiteColor());
  messageLabel_->setFont(Font::systemFont(16));
  messageLabel_->setTextAlignment(TextAlignment::Center);
  messageLabel_->setNumberOfLines(0);
  messageLabel_->setText(message_);
  addSubview(titleLabel_);
  addSubview(messageLabel_);
  // Button actions hold the alert only weakly, so the alert owning its buttons forms no cycle, and
  // a tap after the alert is gone does nothing.
  std::weak_ptr<View> weak = shared();
  for (int64_t i = 0; i < numberOfButtons(); ++i) {
    auto b = Button::buttonWithType(ButtonType::Custom);
    b->setTitle(buttonTitles_[static_cast<size_t>(i)], 0);
    b->setBackgroundColor(Color::rgba(0.3, 0.36, 0.5));
    b->layer()->setCornerRadius(5);
    // The tag carries the button's index into buttonTitles_.
    b->setTag(i);
    b->addTarget(
        this,
        [weak, i](const std::shared_ptr<Control>&) {
          if (auto a = std::static_pointer_cast<AlertView>(weak.lock())) a->tapButtonAtIndex(i);
        },
        ControlEvents::TouchUpInside);
    addSubview(b);
    buttons_.push_back(b);
  }
  layoutSubviews();
}

void AlertView::layoutSubviews() {
  // Nothing to place before the first rebuild() has made the labels.
  if (!titleLabel_) return;
  // inner is 284 - 2 * 12 = 260 points.
  double inner = kWidth - 2 * kMargin;
  double y = kMargin;
  Size ts = titleLabel_->sizeThatFits({inner, 0});
  titleLabel_->setFrame(Rect(kMargin, y, inner, ts.height));
  // The 6-point gap follows the title only when it has height, so an empty title leaves no gap
  // above the message.
  y += ts.height + (ts.height > 0 ? 6 : 0);
  Size ms = messageLabel_->sizeThatFits({inner, 0});
  messageLabel_->setFrame(Rect(kMargin, y, inner, ms.height));
  y += ms.height + kMargin;
  // Two buttons side by side (cancel on the left); otherwise one per row with cancel last.
  if (buttons_.size() == 2) {
    // Each half is (260 - 8) / 2 = 126 wide and the right one starts at 12 + 126 + 8 = 146;
    // buttons_[0] goes left whatever cancelIndex_ holds.
    double w = (inner - 8) / 2;
    buttons_[0]->setFrame(Rect(kMargin, y, w, kButtonHeight));
    buttons_[1]->setFrame(Rect(kMargin + w + 8, y, w, kButtonHeight));
    y += kButtonHeight + kMargin;
  } else {
    std::vector<std::shared_ptr<Button>> order;
    for (int64_t i = 0; i < static_cast<int64_t>(buttons_.size()); ++i) {
      if (i != cancelIndex_) order.push_back(buttons_[static_cast<size_t>(i)]);
    }
    // A cancel index outside the buttons adds nothing here, since the loop above already took
    // every button.
    if (cancelIndex_ >= 0 && cancelIndex_ < static_cast<int64_t>(buttons_.size()))
      order.push_back(buttons_[static_cast<size_t>(cancelIndex_)]);
    for (auto& b : order) {
      b->setFrame(Rect(kMargin, y, inner, kButtonHeight));
      y += kButtonHeight + 8;
    }
    // The loop left an 8-point gap after the last button; trading it for the margin leaves 12
    // below it. Three buttons starting at y add 3 * 51 - 8 + 12 = 157.
    y += kMargin - (order.empty() ? 0 : 8);
  }
  Rect screen = Screen::mainScreen()->bounds();
  // The height is wherever the stack ended, and the alert is then centred on the main screen.
  setBounds(Rect(0, 0, kWidth, y));
  setCenter({screen.midX(), screen.midY()});
}

void AlertView::show() {
  if (visible_) return;
  auto self = std::static_pointer_cast<AlertView>(shared());
  if (auto d = delegate()) d->willPresentAlertView(*this);
  // The overlay hands over the window it made for the alert, and the subviews are built in this
  // callback.
  overlays().present(self, [this](const std::shared_ptr<Window>& window) {
    window_ = window;
    rebuild();
  });
  visible_ = true;
  if (auto d = delegate()) d->didPresentAlertView(*this);
}

void AlertView::tapButtonAtIndex(int64_t index) {
  if (!visible_ || index < 0 || index >= numberOfButtons()) return;
  // Keeps the alert alive while the delegate runs and dismissal starts, even if the click callback
  // drops the delegate's last reference.
  auto keep = shared();
  if (auto d = delegate()) d->alertViewClickedButtonAtIndex(*this, index);
  dismissWithClickedButtonIndex(index, true);
}

void AlertView::dismissWithClickedButtonIndex(int64_t index, bool animated) {
  // Only the first dismissal of a showing alert counts; a second call, or a tap during the fade,
  // stops here because visible_ is already false.
  if (!visible_) return;
  auto self = std::static_pointer_cast<AlertView>(shared());
  if (auto d = delegate()) d->alertViewWillDismissWithButtonIndex(*this, index);
  visible_ = false;
  // The completion owns self, so the alert lives until the delegate hears did-dismiss with the
  // same index.
  overlays().dismiss(self, animated, kDismissDuration, [self, index] {
    if (auto d = self->delegate()) d->alertViewDidDismissWithButtonIndex(*self, index);
  });
}

std::vector<std::shared_ptr<AlertView>> AlertView::visibleAlerts() {
  std::vector<std::shared_ptr<AlertView>> out;
  // Only show() adds to this file-private registry, and it adds AlertViews, so the downcast holds.
  for (auto& v : overlays().views()) out.push_back(std::static_pointer_cast<AlertView>(v));
  return out;
}

void AlertView::resetForTesting() {
  // Besides emptying the registry, clears visible_ on the alerts it held, so show() is not ignored
  // for them later.
  overlays().reset([](View& v) { static_cast<AlertView&>(v).visible_ = false; });
}

void AlertView::appendDescription(std::string& line) const {
  line += " title=" + quoted(title_) + " message=" + quoted(message_);
}

}  // namespace platform
