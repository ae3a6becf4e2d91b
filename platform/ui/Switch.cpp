/*
 * A fixed-size control holding an on/off flag. A touch that lifts inside the bounds, widened by
 * the touch slop, flips the flag and sends ValueChanged.
 */
#include "platform/ui/Switch.h"

namespace platform {

namespace {
constexpr Size kSize{79, 27};
}

Switch::Switch() : Switch(Rect()) {}

// The frame's size is replaced by kSize; only its origin is kept.
Switch::Switch(const Rect& frame) : Control(Rect(frame.origin, kSize)) {}

void Switch::setOn(bool on, bool animated) {
  (void)animated;
  on_ = on;
  setNeedsDisplay();
}

Size Switch::sizeThatFits(Size size) const {
  (void)size;
  return kSize;
}

void Switch::touchesEnded(const TouchSet& touches, Event* event) {
  bool inside = isEnabled() && !touches.empty() &&
                bounds().insetBy(-kTouchSlop, -kTouchSlop).contains(touches.front()->locationInView(this));
  // Holds a reference to the control while its targets run.
  auto keep = shared();
  if (inside) {
    setOn(!on_, true);
    sendActionsForControlEvents(ControlEvents::ValueChanged);
  }
  Control::touchesEnded(touches, event);
}

void Switch::appendDescription(std::string& line) const {
  Control::appendDescription(line);
  line += on_ ? " on" : " off";
}

}  // namespace platform
