#pragma once
// A touch event: the touches that changed together, with the time they changed.

#include <memory>

#include "platform/ui/Touch.h"

namespace platform {

class Event {
 public:
  enum class Type { Touches = 0, Motion = 1 };

  Event(TouchSet touches, double timestamp) : touches_(std::move(touches)), timestamp_(timestamp) {}

  Type type() const { return Type::Touches; }
  double timestamp() const { return timestamp_; }
  const TouchSet& allTouches() const { return touches_; }
  // The touches delivered to the given view.
  TouchSet touchesForView(const View* view) const;

 private:
  TouchSet touches_;
  double timestamp_;
};

}  // namespace platform
