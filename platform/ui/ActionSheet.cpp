/*
 * Builds and drives the ActionSheet. The constructor orders the button titles and records the
 * destructive and cancel indices. rebuild() turns those titles into a title label and one Button
 * per title, and layoutSubviews() stacks them and pins the sheet to the bottom of the screen.
 * Showing and dismissing go through one shared ModalOverlays, which hands over the sheet's window
 * on present and runs the did-dismiss callback when dismissal ends. visible_ guards every entry
 * point, so a second show, a tap or a dismiss while hidden does nothing.
 */
#include "platform/ui/ActionSheet.h"

#include <algorithm>

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Timer.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/ModalOverlays.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"

namespace platform {

namespace {
// The ActionSheets showing, with their windows.
ModalOverlays& sheetOverlays() {
  // A function-local static, so one overlay list is made on first use and shared by every sheet;
  // resetForTesting empties it between tests.
  static ModalOverlays o;
  return o;
}
// Vertical spacing is built from kGap: twice it at the top and below the title, once between
// buttons, and once more before the cancel button and at the bottom.
constexpr double kSheetButtonHeight = 44;
constexpr double kSheetMargin = 20;
constexpr double kGap = 8;
}  // namespace

// Indices follow push order. With a destructive title, two others and a cancel title, they are 0,
// 1, 2 and 3; without a destructive title the other buttons start at 0. The 320x100 frame lasts
// only until layoutSubviews sizes the sheet to the screen.
ActionSheet::ActionSheet(std::optional<std::string> title, std::weak_ptr<ActionSheetDelegate> delegate,
                         std::optional<std::string> cancelButtonTitle,
                         std::optional<std::string> destructiveButtonTitle, std::vector<std::string> otherButtonTitles)
    : View(Rect(0, 0, 320, 100)), title_(std::move(title)), delegate_(std::move(delegate)) {
  setBackgroundColor(Color::rgba(0.2, 0.2, 0.22, 0.95));
  if (destructiveButtonTitle) {
    destructiveIndex_ = 0;
    buttonTitles_.push_back(std::move(*destructiveButtonTitle));
  }
  for (auto& t : otherButtonTitles) buttonTitles_.push_back(std::move(t));
  if (cancelButtonTitle) {
    cancelIndex_ = static_cast<int64_t>(buttonTitles_.size());
    buttonTitles_.push_back(std::move(*cancelButtonTitle));
  }
}

int64_t ActionSheet::addButtonWithTitle(std::string title) {
  buttonTitles_.push_back(std::move(title));
  // A sheet already showing rebuilds at once; otherwise buttons are built when showInView presents
  // it. The new index is the last one, so it can come after the cancel button.
  if (visible_) rebuild();
  return numberOfButtons() - 1;
}

std::string ActionSheet::buttonTitleAtIndex(int64_t index) const {
  // Any index out of range, -1 included, gives an empty title.
  if (index < 0 || index >= numberOfButtons()) return {};
  return buttonTitles_[static_cast<size_t>(index)];
}

// The lowest index that is neither cancel nor destructive, or -1 when every button is one of
// those.
int64_t ActionSheet::firstOtherButtonIndex() const {
  for (int64_t i = 0; i < numberOfButtons(); ++i) {
    if (i != cancelIndex_ && i != destructiveIndex_) return i;
  }
  return -1;
}

void ActionSheet::rebuild() {
  // Iterates over a copy because removeFromSuperview changes the subview list.
  for (auto& s : std::vector(subviews())) s->removeFromSuperview();
  buttons_.clear();
  titleLabel_.reset();
  if (title_ && !title_->empty()) {
    titleLabel_ = std::make_shared<Label>();
    titleLabel_->setBackgroundColor(std::nullopt);
    titleLabel_->setTextColor(Color::white(0.8));
    titleLabel_->setFont(Font::systemFont(13));
    titleLabel_->setTextAlignment(TextAlignment::Center);
    titleLabel_->setNumberOfLines(0);
    titleLabel_->setText(*title_);
    addSubview(titleLabel_);
  }
  // Buttons hold only a weak reference, so their actions never keep the sheet alive; a tap after
  // the sheet is gone does nothing.
  std::weak_ptr<View> weak = shared();
  for (int64_t i = 0; i < numberOfButtons(); ++i) {
    auto b = Button::buttonWithType(ButtonType::Custom);
    b->setTitle(buttonTitles_[static_cast<size_t>(i)], 0);
    // If one index is both destructive and cancel, the destructive red wins.
    Color bg = i == destructiveIndex_ ? Color::rgba(0.8, 0.1, 0.1)
               : i == cancelIndex_    ? Color::white(0.1)
                                      : Color::white(0.85);
    b->setBackgroundColor(bg);
    b->setTitleColor(i == destructiveIndex_ || i == cancelIndex_ ? Color::whiteColor() : Color::black(), 0);
    b->layer()->setCornerRadius(6);
    b->setTag(i);
    b->addTarget(
        this,
        [weak, i](const std::shared_ptr<Control>&) {
          if (auto s = std::static_pointer_cast<ActionSheet>(weak.lock())) s->tapButtonAtIndex(i);
        },
        ControlEvents::TouchUpInside);
    addSubview(b);
    buttons_.push_back(b);
  }
  layoutSubviews();
}

void ActionSheet::layoutSubviews() {
  // Example: a 320-wide screen gives inner 280. With no title, one other button and cancel at 1,
  // the first button sits at 16 and the cancel button at 76. The height is 136, and the centre at
  // screen height minus 68 puts the bottom edge on the screen's.
  Rect screen = Screen::mainScreen()->bounds();
  double inner = screen.width() - 2 * kSheetMargin;
  double y = kGap * 2;
  if (titleLabel_) {
    Size ts = titleLabel_->sizeThatFits({inner, 0});
    titleLabel_->setFrame(Rect(kSheetMargin, y, inner, ts.height));
    y += ts.height + kGap * 2;
  }
  for (int64_t i = 0; i < static_cast<int64_t>(buttons_.size()); ++i) {
    // The cancel button stands apart from the others.
    if (i == cancelIndex_ && i > 0) y += kGap;
    buttons_[static_cast<size_t>(i)]->setFrame(Rect(kSheetMargin, y, inner, kSheetButtonHeight));
    y += kSheetButtonHeight + kGap;
  }
  y += kGap;
  setBounds(Rect(0, 0, screen.width(), y));
  setCenter({screen.midX(), screen.height() - y / 2});
}

void ActionSheet::showInView(const std::shared_ptr<View>& view) {
  (void)view;
  if (visible_) return;
  auto self = std::static_pointer_cast<ActionSheet>(shared());
  if (auto d = delegate()) d->willPresentActionSheet(*this);
  // Buttons are built only here, once the overlay has supplied the window.
  sheetOverlays().present(self, [this](const std::shared_ptr<Window>& window) {
    window_ = window;
    rebuild();
  });
  visible_ = true;
  if (auto d = delegate()) d->didPresentActionSheet(*this);
}

void ActionSheet::tapButtonAtIndex(int64_t index) {
  if (!visible_ || index < 0 || index >= numberOfButtons()) return;
  // Keeps the sheet alive through delegate code that may drop its last owner.
  auto keep = shared();
  if (auto d = delegate()) d->actionSheetClickedButtonAtIndex(*this, index);
  dismissWithClickedButtonIndex(index, true);
}

void ActionSheet::dismissWithClickedButtonIndex(int64_t index, bool animated) {
  if (!visible_) return;
  auto self = std::static_pointer_cast<ActionSheet>(shared());
  if (auto d = delegate()) d->actionSheetWillDismissWithButtonIndex(*this, index);
  // Cleared before the overlay dismisses, so taps during the slide are ignored.
  visible_ = false;
  // self is captured so the sheet outlives the slide until did-dismiss is delivered.
  sheetOverlays().dismiss(self, animated, kDismissDuration, [self, index] {
    if (auto d = self->delegate()) d->actionSheetDidDismissWithButtonIndex(*self, index);
  });
}

std::vector<std::shared_ptr<ActionSheet>> ActionSheet::visibleActionSheets() {
  std::vector<std::shared_ptr<ActionSheet>> out;
  for (auto& v : sheetOverlays().views()) out.push_back(std::static_pointer_cast<ActionSheet>(v));
  return out;
}

void ActionSheet::resetForTesting() {
  // Clears the visible flag of every sheet still held, so none counts as showing after the reset.
  sheetOverlays().reset([](View& v) { static_cast<ActionSheet&>(v).visible_ = false; });
}

void ActionSheet::appendDescription(std::string& line) const {
  if (title_) line += " title=" + quoted(*title_);
}

}  // namespace platform
