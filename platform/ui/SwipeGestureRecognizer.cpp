/*
 * Decides a swipe from the centroid of the tracked touches. The start point and time are recorded
 * when the first touch goes down, and each move or lift compares the current centroid with them.
 * The gesture fails when it is too slow, when the touch count is wrong or when the path is too
 * crooked. It ends when the stroke is long, straight and in an allowed direction. reset clears the
 * start so the next gesture records its own.
 */
#include "platform/ui/SwipeGestureRecognizer.h"

#include <cmath>

namespace platform {

void SwipeGestureRecognizer::touchesBegan(const TouchSet& touches, Event* event) {
  (void)touches;
  (void)event;
  if (!started_) {
    started_ = true;
    start_ = centroid(trackedTouches());
    startTime_ = now();
  }
  // Extra fingers beyond the required count fail the gesture at once.
  if (numberOfTouches() > touchesRequired_ && state() == State::Possible) setState(State::Failed);
}

void SwipeGestureRecognizer::evaluate(bool final) {
  if (state() != State::Possible) return;
  if (now() - startTime_ > kMaximumDuration || numberOfTouches() != touchesRequired_) {
    setState(State::Failed);
    return;
  }
  Point c = centroid(trackedTouches());
  double dx = c.x - start_.x, dy = c.y - start_.y;
  // Ties go to horizontal. For example, dx 60 and dy 20 is horizontal: along 60 ≥ 50 and across 20
  // ≤ 30, so it ends when Right is allowed. A stroke straight enough in a forbidden direction
  // fails rather than waiting.
  bool horizontal = std::fabs(dx) >= std::fabs(dy);
  uint32_t way = horizontal ? (dx > 0 ? SwipeDirection::Right : SwipeDirection::Left)
                            : (dy > 0 ? SwipeDirection::Down : SwipeDirection::Up);
  double along = horizontal ? std::fabs(dx) : std::fabs(dy);
  double across = horizontal ? std::fabs(dy) : std::fabs(dx);
  if (along >= kMinimumDistance && across <= along / 2) {
    setState((direction_ & way) ? State::Ended : State::Failed);
  } else if (final || across > kMinimumDistance) {
    setState(State::Failed);
  }
}

void SwipeGestureRecognizer::touchesMoved(const TouchSet& touches, Event* event) {
  (void)touches;
  (void)event;
  evaluate(false);
}

void SwipeGestureRecognizer::touchesEnded(const TouchSet& touches, Event* event) {
  (void)touches;
  (void)event;
  evaluate(true);
}

void SwipeGestureRecognizer::reset() {
  GestureRecognizer::reset();
  started_ = false;
}

}  // namespace platform
