#pragma once
// Recognizes a press held in place for the minimum duration (0.5 seconds by default); the gesture
// then changes as the finger moves and ends when it lifts.

#include <cstdint>
#include <memory>

#include "platform/ui/GestureRecognizer.h"

namespace platform {

class LongPressGestureRecognizer : public GestureRecognizer {
 public:
  double minimumPressDuration() const { return minimumDuration_; }
  void setMinimumPressDuration(double s) { minimumDuration_ = s; }
  double allowableMovement() const { return allowableMovement_; }
  void setAllowableMovement(double d) { allowableMovement_ = d; }
  int64_t numberOfTouchesRequired() const { return touchesRequired_; }
  void setNumberOfTouchesRequired(int64_t n) { touchesRequired_ = n < 1 ? 1 : n; }

  void touchesBegan(const TouchSet& touches, Event* event) override;
  void touchesMoved(const TouchSet& touches, Event* event) override;
  void touchesEnded(const TouchSet& touches, Event* event) override;
  void reset() override;

 private:
  double minimumDuration_ = 0.5;
  double allowableMovement_ = 10;
  int64_t touchesRequired_ = 1;
  int64_t down_ = 0;
  Point start_;
  std::shared_ptr<Timer> timer_;
};

}  // namespace platform
