#pragma once
// Recognizes a quick stroke in one of the permitted directions: at least 50 points that way,
// mostly straight, within half a second of the finger going down.

#include <cstdint>

#include "platform/ui/GestureRecognizer.h"

namespace platform {

struct SwipeDirection {
  enum : uint32_t { Right = 1 << 0, Left = 1 << 1, Up = 1 << 2, Down = 1 << 3 };
};

class SwipeGestureRecognizer : public GestureRecognizer {
 public:
  static constexpr double kMinimumDistance = 50;
  static constexpr double kMaximumDuration = 0.5;

  uint32_t direction() const { return direction_; }
  void setDirection(uint32_t d) { direction_ = d; }
  int64_t numberOfTouchesRequired() const { return touchesRequired_; }
  void setNumberOfTouchesRequired(int64_t n) { touchesRequired_ = n < 1 ? 1 : n; }

  void touchesBegan(const TouchSet& touches, Event* event) override;
  void touchesMoved(const TouchSet& touches, Event* event) override;
  void touchesEnded(const TouchSet& touches, Event* event) override;
  void reset() override;

 private:
  void evaluate(bool final);

  uint32_t direction_ = SwipeDirection::Right;
  int64_t touchesRequired_ = 1;
  Point start_;
  double startTime_ = 0;
  bool started_ = false;
};

}  // namespace platform
