#pragma once
// Recognizes taps: the required number of fingers going down and up in place, the required
// number of times, each next tap within 0.35 seconds of the last.

#include <cstdint>
#include <memory>

#include "platform/ui/GestureRecognizer.h"

namespace platform {

class TapGestureRecognizer : public GestureRecognizer {
 public:
  // How far a finger may move and still tap, and how long to wait for the next tap.
  static constexpr double kAllowableMovement = 10;
  static constexpr double kMultiTapInterval = 0.35;

  int64_t numberOfTapsRequired() const { return tapsRequired_; }
  void setNumberOfTapsRequired(int64_t n) { tapsRequired_ = n < 1 ? 1 : n; }
  int64_t numberOfTouchesRequired() const { return touchesRequired_; }
  void setNumberOfTouchesRequired(int64_t n) { touchesRequired_ = n < 1 ? 1 : n; }

  void touchesBegan(const TouchSet& touches, Event* event) override;
  void touchesMoved(const TouchSet& touches, Event* event) override;
  void touchesEnded(const TouchSet& touches, Event* event) override;
  void reset() override;
  bool isAwaitingTouches() const override { return awaiting_; }

 private:
  int64_t tapsRequired_ = 1;
  int64_t touchesRequired_ = 1;
  int64_t taps_ = 0;
  int64_t down_ = 0;
  int64_t maxDown_ = 0;
  bool awaiting_ = false;
  Point start_;
  std::shared_ptr<Timer> timer_;
};

}  // namespace platform
