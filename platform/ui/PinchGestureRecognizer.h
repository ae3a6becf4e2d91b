#pragma once
// Recognizes two fingers moving apart or together: the scale is the distance between them over
// the distance when the second finger went down.

#include "platform/ui/GestureRecognizer.h"

namespace platform {

class PinchGestureRecognizer : public GestureRecognizer {
 public:
  double scale() const { return scale_; }
  // Setting the scale restarts the measure from the current distance at that scale.
  void setScale(double scale);
  // Scale per second at the last move.
  double velocity() const { return velocity_; }

  void touchesBegan(const TouchSet& touches, Event* event) override;
  void touchesMoved(const TouchSet& touches, Event* event) override;
  void touchesEnded(const TouchSet& touches, Event* event) override;
  void reset() override;

 private:
  double distance() const;

  double startDistance_ = 0;
  double scale_ = 1;
  double velocity_ = 0;
  double lastTime_ = 0;
};

}  // namespace platform
