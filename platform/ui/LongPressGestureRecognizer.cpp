/*
 * Recognizes a long press by counting the fingers that are down. When the required number is down,
 * a timer of the minimum duration moves the state from Possible to Began. Moving too far from the
 * starting centroid, adding an extra finger, or lifting before the timer fires makes it fail;
 * lifting after that ends the gesture. reset clears the timer and the count.
 */
#include "platform/ui/LongPressGestureRecognizer.h"

#include <cmath>

#include "platform/foundation/Timer.h"

namespace platform {

void LongPressGestureRecognizer::touchesBegan(const TouchSet& touches, Event* event) {
  (void)event;
  if (state() != State::Possible) return;
  // The allowed movement is measured from the centroid of the first touches.
  if (down_ == 0) start_ = centroid(touches);
  down_ += static_cast<int64_t>(touches.size());
  // More fingers than required makes the press fail.
  if (down_ > touchesRequired_) {
    setState(State::Failed);
    return;
  }
  if (down_ == touchesRequired_) {
    if (timer_) timer_->invalidate();
    // The timer starts only when the last required finger lands. It fires only while the
    // recognizer is still Possible with touches down.
    timer_ = scheduleTimer(minimumDuration_, [](GestureRecognizer& r) {
      if (r.state() == State::Possible && r.numberOfTouches() > 0) static_cast<LongPressGestureRecognizer&>(r).setState(State::Began);
    });
  }
}

void LongPressGestureRecognizer::touchesMoved(const TouchSet& touches, Event* event) {
  (void)touches;
  (void)event;
  if (state() == State::Possible) {
    Point p = centroid(trackedTouches());
    // For example, a move of 6 right and 8 down is 10 points, within the default of 10; anything
    // farther fails.
    if (std::hypot(p.x - start_.x, p.y - start_.y) > allowableMovement_) {
      if (timer_) timer_->invalidate();
      setState(State::Failed);
    }
  } else if (state() == State::Began || state() == State::Changed) {
    setState(State::Changed);
  }
}

void LongPressGestureRecognizer::touchesEnded(const TouchSet& touches, Event* event) {
  (void)event;
  // Lifting any finger ends or fails the gesture; it does not wait for every finger to lift.
  down_ -= static_cast<int64_t>(touches.size());
  if (state() == State::Possible) {
    if (timer_) timer_->invalidate();
    setState(State::Failed);
  } else if (state() == State::Began || state() == State::Changed) {
    setState(State::Ended);
  }
}

void LongPressGestureRecognizer::reset() {
  GestureRecognizer::reset();
  if (timer_) timer_->invalidate();
  timer_.reset();
  down_ = 0;
}

}  // namespace platform
