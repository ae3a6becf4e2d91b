/*
 * Recognizes taps by counting fingers and taps. A touch going down records the start centroid and
 * the peak finger count. Movement beyond kAllowableMovement fails the gesture. When every finger
 * has lifted, the peak is checked; then the gesture either ends or arms a timer that fails it if
 * no next tap begins in time.
 */
#include "platform/ui/TapGestureRecognizer.h"

#include <cmath>

#include "platform/foundation/Timer.h"

namespace platform {

void TapGestureRecognizer::touchesBegan(const TouchSet& touches, Event* event) {
  (void)event;
  if (state() != State::Possible) return;
  // A new touch cancels the pending timer, since the next tap arrived in time.
  if (timer_) timer_->invalidate();
  awaiting_ = false;
  if (down_ == 0) start_ = centroid(touches);
  down_ += static_cast<int64_t>(touches.size());
  maxDown_ = std::max(maxDown_, down_);
  if (down_ > touchesRequired_) setState(State::Failed);
}

void TapGestureRecognizer::touchesMoved(const TouchSet& touches, Event* event) {
  (void)event;
  if (state() != State::Possible) return;
  Point p = centroid(touches);
  if (std::hypot(p.x - start_.x, p.y - start_.y) > kAllowableMovement) setState(State::Failed);
}

void TapGestureRecognizer::touchesEnded(const TouchSet& touches, Event* event) {
  (void)event;
  if (state() != State::Possible) return;
  down_ -= static_cast<int64_t>(touches.size());
  if (down_ > 0) return;
  down_ = 0;
  // The peak count must match, not the current one, so two fingers lifting one at a time still
  // make one two-finger tap.
  if (maxDown_ != touchesRequired_) {
    setState(State::Failed);
    return;
  }
  // Only the peak count is cleared, so the next tap counts its fingers afresh while taps_ keeps
  // accumulating.
  maxDown_ = 0;
  taps_++;
  if (taps_ >= tapsRequired_) {
    setState(State::Ended);
    return;
  }
  awaiting_ = true;
  timer_ = scheduleTimer(kMultiTapInterval, [](GestureRecognizer& r) {
    auto& self = static_cast<TapGestureRecognizer&>(r);
    self.awaiting_ = false;
    if (self.state() == State::Possible) self.setState(State::Failed);
  });
}

void TapGestureRecognizer::reset() {
  GestureRecognizer::reset();
  if (timer_) timer_->invalidate();
  timer_.reset();
  taps_ = 0;
  down_ = 0;
  maxDown_ = 0;
  awaiting_ = false;
}

}  // namespace platform
