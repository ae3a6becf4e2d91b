#pragma once
// An on/off switch: a tap flips it and sends ValueChanged.

#include <optional>

#include "platform/ui/Control.h"

namespace platform {

class Switch : public Control {
 public:
  Switch();
  // The phone's switches keep their own size (79 by 27 points) whatever the frame asks.
  explicit Switch(const Rect& frame);

  bool isOn() const { return on_; }
  void setOn(bool on, bool animated = false);
  std::optional<Color> onTintColor() const { return onTint_; }
  void setOnTintColor(std::optional<Color> c) { onTint_ = c; }

  Size sizeThatFits(Size size) const override;
  void touchesEnded(const TouchSet& touches, Event* event) override;

 protected:
  bool handlesTapsItself() const override { return true; }
  void appendDescription(std::string& line) const override;

 private:
  bool on_ = false;
  std::optional<Color> onTint_;
};

}  // namespace platform
