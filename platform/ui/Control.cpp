/*
 * Folds three state flags into a ControlState mask and turns touch callbacks into control events
 * sent to registered targets. Each touch method acts only while the control is enabled, and reads
 * only the first touch in the set. Each holds a shared reference to the control so that an action
 * which detaches it cannot destroy it mid-call.
 */
#include "platform/ui/Control.h"

#include <algorithm>

#include "platform/ui/Event.h"
#include "platform/ui/TapGestureRecognizer.h"

namespace platform {

Control::Control() : Control(Rect()) {}
Control::Control(const Rect& frame) : View(frame) {}

void Control::setEnabled(bool enabled) {
  // Layout is requested as well as display, because a Button's layoutSubviews reads the state to
  // choose its title and image.
  enabled_ = enabled;
  setNeedsLayout();
  setNeedsDisplay();
}

void Control::setSelected(bool selected) {
  selected_ = selected;
  setNeedsLayout();
  setNeedsDisplay();
}

void Control::setHighlighted(bool highlighted) {
  highlighted_ = highlighted;
  setNeedsLayout();
  setNeedsDisplay();
}

// Highlighted and selected give 1|4 = 5. Normal is 0, so it is what remains when no flag is set.
uint32_t Control::state() const {
  uint32_t s = ControlState::Normal;
  if (highlighted_) s |= ControlState::Highlighted;
  if (!enabled_) s |= ControlState::Disabled;
  if (selected_) s |= ControlState::Selected;
  return s;
}

void Control::addTarget(const void* target, Action action, uint32_t controlEvents) {
  // A null action or empty event mask is ignored. Pairs are not merged, so adding the same target
  // twice runs its action twice.
  if (!action || controlEvents == 0) return;
  targets_.push_back({target, std::move(action), controlEvents});
}

void Control::removeTarget(const void* target, uint32_t controlEvents) {
  for (auto& t : targets_) {
    // Only the given event bits are cleared. A pair left with no events is then dropped, while
    // others keep their remaining events.
    if (!target || t.target == target) t.events &= ~controlEvents;
  }
  targets_.erase(std::remove_if(targets_.begin(), targets_.end(), [](auto& t) { return t.events == 0; }),
                 targets_.end());
}

uint32_t Control::allControlEvents() const {
  uint32_t all = 0;
  for (auto& t : targets_) all |= t.events;
  return all;
}

void Control::sendActionsForControlEvents(uint32_t controlEvents) {
  auto self = std::static_pointer_cast<Control>(shared());
  // Dispatch runs on a copy, so a target removed by an earlier action still runs this round, and a
  // newly added one does not.
  auto targets = targets_;  // an action may add or remove targets
  for (auto& t : targets) {
    if (t.events & controlEvents) t.action(self);
  }
}

void Control::touchesBegan(const TouchSet& touches, Event* event) {
  if (!enabled_ || touches.empty()) return;
  auto keep = shared();
  tracking_ = beginTrackingWithTouch(*touches.front(), event);
  touchInside_ = true;
  setHighlighted(true);
  uint32_t events = ControlEvents::TouchDown;
  // A repeated tap sends TouchDownRepeat together with TouchDown in one dispatch.
  if (touches.front()->tapCount() > 1) events |= ControlEvents::TouchDownRepeat;
  sendActionsForControlEvents(events);
}

void Control::touchesMoved(const TouchSet& touches, Event* event) {
  if (!enabled_ || touches.empty()) return;
  auto keep = shared();
  Point p = touches.front()->locationInView(this);
  // The slop widens the bounds on every side. A 100x44 control at origin counts x from -70 to 170
  // as inside.
  bool inside = bounds().insetBy(-kTouchSlop, -kTouchSlop).contains(p);
  uint32_t events = inside ? ControlEvents::TouchDragInside : ControlEvents::TouchDragOutside;
  // Enter and Exit go out only on the move that crosses the edge. Later moves outside send
  // TouchDragOutside alone.
  if (inside != touchInside_) events |= inside ? ControlEvents::TouchDragEnter : ControlEvents::TouchDragExit;
  touchInside_ = inside;
  setHighlighted(inside);
  // Once continueTrackingWithTouch returns false it is not called again for this touch.
  if (tracking_) tracking_ = continueTrackingWithTouch(*touches.front(), event);
  sendActionsForControlEvents(events);
}

void Control::touchesEnded(const TouchSet& touches, Event* event) {
  if (!enabled_ || touches.empty()) return;
  auto keep = shared();
  Point p = touches.front()->locationInView(this);
  // The slop applies here too, so a release up to 70 points outside the bounds still sends
  // TouchUpInside.
  touchInside_ = bounds().insetBy(-kTouchSlop, -kTouchSlop).contains(p);
  tracking_ = false;
  setHighlighted(false);
  endTrackingWithTouch(touches.front().get(), event);
  sendActionsForControlEvents(touchInside_ ? ControlEvents::TouchUpInside : ControlEvents::TouchUpOutside);
  touchInside_ = false;
}

void Control::touchesCancelled(const TouchSet& touches, Event* event) {
  (void)touches;
  // Unlike the other touch methods, an empty touch set is not checked, and cancellation proceeds
  // anyway.
  if (!enabled_) return;
  auto keep = shared();
  tracking_ = false;
  touchInside_ = false;
  setHighlighted(false);
  cancelTrackingWithEvent(event);
  sendActionsForControlEvents(ControlEvents::TouchCancel);
}

bool Control::gestureRecognizerShouldBegin(GestureRecognizer& recognizer) {
  // Recognizers on this control, or any recognizer when the control does not handle taps itself,
  // may begin. Otherwise only a one-tap, one-touch tap recognizer is refused, while double taps
  // and other gesture kinds still begin.
  if (recognizer.view() == this || !handlesTapsItself()) return true;
  auto* tap = dynamic_cast<TapGestureRecognizer*>(&recognizer);
  return !(tap && tap->numberOfTapsRequired() == 1 && tap->numberOfTouchesRequired() == 1);
}

void Control::appendDescription(std::string& line) const {
  // Only states that differ from the defaults are appended.
  if (!enabled_) line += " enabled=NO";
  if (selected_) line += " selected";
  if (highlighted_) line += " highlighted";
}

}  // namespace platform
