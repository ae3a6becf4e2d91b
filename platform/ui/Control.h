#pragma once
// A view that turns touches into actions: state (enabled, selected, highlighted), touch tracking
// with the phone's control events (down, drag inside/outside/enter/exit, up inside/outside,
// cancel), and target-action pairs per event. A disabled control swallows its touches.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/ui/View.h"

namespace platform {

struct ControlState {
  enum : uint32_t { Normal = 0, Highlighted = 1 << 0, Disabled = 1 << 1, Selected = 1 << 2 };
};

struct ControlEvents {
  enum : uint32_t {
    TouchDown = 1 << 0,
    TouchDownRepeat = 1 << 1,
    TouchDragInside = 1 << 2,
    TouchDragOutside = 1 << 3,
    TouchDragEnter = 1 << 4,
    TouchDragExit = 1 << 5,
    TouchUpInside = 1 << 6,
    TouchUpOutside = 1 << 7,
    TouchCancel = 1 << 8,
    ValueChanged = 1 << 12,
    EditingDidBegin = 1 << 16,
    EditingChanged = 1 << 17,
    EditingDidEnd = 1 << 18,
    EditingDidEndOnExit = 1 << 19,
    AllTouchEvents = 0x00000FFF,
    AllEditingEvents = 0x000F0000,
    AllEvents = 0xFFFFFFFF,
  };
};

enum class ControlContentHorizontalAlignment : int32_t { Center = 0, Left = 1, Right = 2, Fill = 3 };
enum class ControlContentVerticalAlignment : int32_t { Center = 0, Top = 1, Bottom = 2, Fill = 3 };

class Control : public View {
 public:
  using Action = std::function<void(const std::shared_ptr<Control>& sender)>;
  // How far outside its bounds a dragged finger still counts as inside.
  static constexpr double kTouchSlop = 70;

  Control();
  explicit Control(const Rect& frame);

  bool isEnabled() const { return enabled_; }
  virtual void setEnabled(bool enabled);
  bool isSelected() const { return selected_; }
  virtual void setSelected(bool selected);
  bool isHighlighted() const { return highlighted_; }
  virtual void setHighlighted(bool highlighted);
  uint32_t state() const;
  bool isTracking() const { return tracking_; }
  bool isTouchInside() const { return touchInside_; }
  ControlContentHorizontalAlignment contentHorizontalAlignment() const { return hAlign_; }
  void setContentHorizontalAlignment(ControlContentHorizontalAlignment a) { hAlign_ = a; setNeedsLayout(); }
  ControlContentVerticalAlignment contentVerticalAlignment() const { return vAlign_; }
  void setContentVerticalAlignment(ControlContentVerticalAlignment a) { vAlign_ = a; setNeedsLayout(); }

  // The target identifies the pair for removal (the action usually captures it weakly).
  void addTarget(const void* target, Action action, uint32_t controlEvents);
  // Removes the target's actions for these events (a null target: every target's).
  void removeTarget(const void* target, uint32_t controlEvents);
  uint32_t allControlEvents() const;
  // Runs the actions registered for any of these events, in the order they were added.
  void sendActionsForControlEvents(uint32_t controlEvents);

  // Tracking, for subclasses (the touch is in this control's coordinates through locationInView).
  virtual bool beginTrackingWithTouch(Touch& touch, Event* event) { (void)touch, (void)event; return true; }
  virtual bool continueTrackingWithTouch(Touch& touch, Event* event) { (void)touch, (void)event; return true; }
  virtual void endTrackingWithTouch(Touch* touch, Event* event) { (void)touch, (void)event; }
  virtual void cancelTrackingWithEvent(Event* event) { (void)event; }

  void touchesBegan(const TouchSet& touches, Event* event) override;
  void touchesMoved(const TouchSet& touches, Event* event) override;
  void touchesEnded(const TouchSet& touches, Event* event) override;
  void touchesCancelled(const TouchSet& touches, Event* event) override;
  // A single tap on a control that handles taps itself is the control's, not a tap recognizer's
  // of an ancestor.
  bool gestureRecognizerShouldBegin(GestureRecognizer& recognizer) override;

 protected:
  virtual bool handlesTapsItself() const { return false; }
  void appendDescription(std::string& line) const override;

 private:
  struct Target {
    const void* target;
    Action action;
    uint32_t events;
  };

  bool enabled_ = true;
  bool selected_ = false;
  bool highlighted_ = false;
  bool tracking_ = false;
  bool touchInside_ = false;
  ControlContentHorizontalAlignment hAlign_ = ControlContentHorizontalAlignment::Center;
  ControlContentVerticalAlignment vAlign_ = ControlContentVerticalAlignment::Center;
  std::vector<Target> targets_;
};

}  // namespace platform
