/*
 * Holds the spinner's state: animating_ and hidesWhenStopped_ decide whether it is hidden, and the
 * style alone decides its size. Both constructors start it hidden and ignoring touches.
 */
#include "platform/ui/ActivityIndicatorView.h"

namespace platform {

namespace {
// WhiteLarge is 37 on each side; White and Gray are 20.
double sideFor(ActivityIndicatorViewStyle s) { return s == ActivityIndicatorViewStyle::WhiteLarge ? 37 : 20; }
}  // namespace

ActivityIndicatorView::ActivityIndicatorView(ActivityIndicatorViewStyle style)
    : View(Rect(0, 0, sideFor(style), sideFor(style))), style_(style) {
  setUserInteractionEnabled(false);
  setHidden(true);
}

// The given frame is kept, but sizeThatFits still reports 20 for the White style.
ActivityIndicatorView::ActivityIndicatorView(const Rect& frame) : View(frame), style_(ActivityIndicatorViewStyle::White) {
  setUserInteractionEnabled(false);
  setHidden(true);
}

void ActivityIndicatorView::setHidesWhenStopped(bool v) {
  hidesWhenStopped_ = v;
  // A running spinner stays visible. Calling this with false on a stopped spinner shows it at
  // once.
  if (!animating_) setHidden(v);
}

void ActivityIndicatorView::startAnimating() {
  animating_ = true;
  setHidden(false);
}

void ActivityIndicatorView::stopAnimating() {
  animating_ = false;
  // With hidesWhenStopped off, a stopped spinner stays visible.
  if (hidesWhenStopped_) setHidden(true);
}

Size ActivityIndicatorView::sizeThatFits(Size size) const {
  (void)size;
  return {sideFor(style_), sideFor(style_)};
}

void ActivityIndicatorView::appendDescription(std::string& line) const {
  if (animating_) line += " animating";
}

}  // namespace platform
