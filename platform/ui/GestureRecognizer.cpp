/*
 * Runs the shared state machine for gesture subclasses, which report progress through setState. A
 * move from Possible to Began or Ended is a beginning: the delegate and views are asked, active
 * rivals on the same touches can block it, and required recognizers that are still undecided hold
 * it as pending until requiredDidFail replays it. A recognition fails the rivals and dependents
 * still in Possible and cancels the touches in their views. Watched touches come from trackTouches
 * and untrackFinishedTouches, and resetIfDone returns a finished recognizer to Possible once none
 * remain.
 */
#include "platform/ui/GestureRecognizer.h"

#include <algorithm>

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Timer.h"
#include "platform/ui/Event.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace platform {

GestureRecognizer::GestureRecognizer() = default;
GestureRecognizer::~GestureRecognizer() = default;

void GestureRecognizer::addTarget(const void* target, Action action) {
  targets_.emplace_back(target, std::move(action));
}

void GestureRecognizer::removeTarget(const void* target) {
  targets_.erase(std::remove_if(targets_.begin(), targets_.end(), [&](auto& t) { return t.first == target; }),
                 targets_.end());
}

void GestureRecognizer::setEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  if (!enabled) {
    if (state_ == State::Began || state_ == State::Changed) {
      setState(State::Cancelled);
    } else if (state_ == State::Possible) {
      setState(State::Failed);
    }
    // Drops the watched touches so resetIfDone can return a cancelled or failed gesture to
    // Possible right away.
    touches_.clear();
    resetIfDone();
  }
}

void GestureRecognizer::setView(View* view) {
  view_ = view;
  if (!view) {
    touches_.clear();
    // Detaching resets straight to Possible without running actions.
    if (state_ != State::Possible) {
      state_ = State::Possible;
      reset();
    }
  }
}

void GestureRecognizer::requireGestureRecognizerToFail(const std::shared_ptr<GestureRecognizer>& other) {
  if (!other || other.get() == this) return;
  required_.push_back(other);
  // Both links are weak, so either recognizer may be destroyed first.
  other->dependents_.push_back(weak_from_this());
}

Point GestureRecognizer::centroid(const TouchSet& touches) const {
  // With no touches the last recorded centre is kept, so the location survives the fingers
  // lifting.
  if (touches.empty()) return lastLocation_;
  Point sum;
  for (auto& t : touches) {
    Point p = t->screenLocation();
    sum.x += p.x;
    sum.y += p.y;
  }
  // Average of screen locations: touches at (0,0) and (10,20) give (5,10).
  return {sum.x / touches.size(), sum.y / touches.size()};
}

Point GestureRecognizer::locationInView(const View* view) const {
  Point p = centroid(touches_);
  if (!view) {
    auto w = view_ ? view_->window() : nullptr;
    // A null view gets the window's coordinates, or the screen point when there is no window.
    return w ? w->convertFromSuperview(p) : p;
  }
  return Touch::screenPointInView(p, view);
}

Point GestureRecognizer::locationOfTouch(int64_t index, const View* view) const {
  // Out-of-range indices give a default Point.
  if (index < 0 || index >= numberOfTouches()) return {};
  return touches_[index]->locationInView(view);
}

void GestureRecognizer::touchesCancelled(const TouchSet& touches, Event* event) {
  (void)touches;
  (void)event;
  if (state_ == State::Began || state_ == State::Changed) {
    setState(State::Cancelled);
  } else if (state_ == State::Possible) {
    setState(State::Failed);
  }
}

void GestureRecognizer::reset() {
  pending_ = false;
  pendingState_ = State::Possible;
}

void GestureRecognizer::trackTouches(const TouchSet& touches) {
  for (auto& t : touches) {
    if (std::find(touches_.begin(), touches_.end(), t) == touches_.end()) touches_.push_back(t);
  }
  lastLocation_ = centroid(touches_);
}

void GestureRecognizer::untrackFinishedTouches() {
  // Taken before ended touches are removed, so after the last finger lifts locationInView still
  // reports where those touches were.
  lastLocation_ = centroid(touches_);
  touches_.erase(std::remove_if(touches_.begin(), touches_.end(),
                                [](auto& t) {
                                  return t->phase() == Touch::Phase::Ended || t->phase() == Touch::Phase::Cancelled;
                                }),
                 touches_.end());
}

void GestureRecognizer::resetIfDone() {
  bool finished = state_ == State::Ended || state_ == State::Cancelled || state_ == State::Failed;
  if (!finished || !touches_.empty()) return;
  state_ = State::Possible;
  reset();
}

double GestureRecognizer::now() const { return toSeconds(Clock::now().time_since_epoch()); }

std::shared_ptr<Timer> GestureRecognizer::scheduleTimer(double s, std::function<void(GestureRecognizer&)> fire) {
  std::weak_ptr<GestureRecognizer> weak = weak_from_this();
  return Timer::scheduled(seconds(s), false, [weak, fire] {
    // Fires only while the recognizer still exists.
    if (auto self = weak.lock()) fire(*self);
  }, RunLoop::main());
}

std::vector<GestureRecognizer*> GestureRecognizer::rivals() const {
  std::vector<GestureRecognizer*> out;
  for (auto& t : touches_) {
    for (auto& r : t->gestureRecognizers()) {
      // Each distinct other recognizer that shares any watched touch, listed once.
      if (r.get() != this && std::find(out.begin(), out.end(), r.get()) == out.end()) out.push_back(r.get());
    }
  }
  return out;
}

bool GestureRecognizer::shouldBegin() {
  // Asks the delegate, then this view, then each hit view other than this one; any refusal stops
  // the beginning.
  if (auto d = delegate(); d && !d->gestureRecognizerShouldBegin(*this)) return false;
  if (view_ && !view_->gestureRecognizerShouldBegin(*this)) return false;
  for (auto& t : touches_) {
    auto hit = t->view();
    if (hit && hit.get() != view_ && !hit->gestureRecognizerShouldBegin(*this)) return false;
  }
  return true;
}

namespace {
bool simultaneous(GestureRecognizer& a, GestureRecognizer& b) {
  auto da = a.delegate();
  auto db = b.delegate();
  // Either delegate allowing the pair is enough.
  return (da && da->gestureRecognizerShouldRecognizeSimultaneouslyWith(a, b)) ||
         (db && db->gestureRecognizerShouldRecognizeSimultaneouslyWith(b, a));
}
bool isRecognizing(GestureRecognizer::State s) {
  return s == GestureRecognizer::State::Began || s == GestureRecognizer::State::Changed;
}
}  // namespace

bool GestureRecognizer::blockedByOthers() {
  for (auto* r : rivals()) {
    // Only rivals in Began or Changed block.
    if (isRecognizing(r->state()) && !simultaneous(*this, *r)) return true;
  }
  return false;
}

bool GestureRecognizer::waitingForRequired() const {
  for (auto& w : required_) {
    auto r = w.lock();
    if (!r || r->state() != State::Possible) continue;
    // A required recognizer still in Possible counts as undecided while it has touches, awaits
    // more, or holds its own pending recognition. A destroyed or decided one never holds this one
    // back.
    if (!r->trackedTouches().empty() || r->isAwaitingTouches() || r->pending_) return true;
  }
  return false;
}

void GestureRecognizer::setState(State state) {
  // Changed repeats so each movement reaches the actions.
  if (state == state_ && state != State::Changed) return;
  // Keeps this object alive through delegate and action callbacks that may drop the last outside
  // reference.
  auto keep = shared_from_this();
  // Continuous gestures begin with Began; discrete ones go from Possible straight to Ended.
  bool beginning = state_ == State::Possible && (state == State::Began || state == State::Ended);
  if (beginning) {
    if (!enabled_ || !shouldBegin() || blockedByOthers()) {
      state = State::Failed;
    } else {
      // A required recognizer that already recognized makes this one fail.
      for (auto& w : required_) {
        auto r = w.lock();
        if (r && r->state() != State::Possible && r->state() != State::Failed) state = State::Failed;
      }
      if (state != State::Failed && waitingForRequired()) {
        // The state stays Possible while the recognition waits for requiredDidFail.
        pending_ = true;
        pendingState_ = state;
        return;
      }
    }
  }
  if (beginning && state != State::Failed) {
    recognizeNow(state);
    return;
  }
  state_ = state;
  pending_ = false;
  if (state == State::Failed) {
    for (auto& w : dependents_) {
      if (auto d = w.lock()) d->requiredDidFail();
    }
  } else {
    sendActions();
  }
  // If touches remain, the reset waits for a later resetIfDone once they are untracked.
  if (touches_.empty()) resetIfDone();
}

void GestureRecognizer::recognizeNow(State state) {
  pending_ = false;
  state_ = state;
  // Rivals that have not recognized give way.
  for (auto* r : rivals()) {
    if ((r->state() == State::Possible) && !simultaneous(*this, *r)) {
      r->pending_ = false;
      // Failing from Possible is no beginning, so it skips the checks and tells the rival's
      // dependents through requiredDidFail.
      r->setState(State::Failed);
    }
  }
  failDependents();
  if (cancelsTouchesInView_) takeTouchesFromViews();
  sendActions();
  if (touches_.empty()) resetIfDone();
}

void GestureRecognizer::failDependents() {
  for (auto& w : dependents_) {
    auto d = w.lock();
    if (d && d->state() == State::Possible) {
      d->pending_ = false;
      d->setState(State::Failed);
    }
  }
}

void GestureRecognizer::requiredDidFail() {
  if (!pending_ || state_ != State::Possible) return;
  // Holds until the last undecided required recognizer is settled.
  if (waitingForRequired()) return;
  State s = pendingState_;
  pending_ = false;
  // Replays the held state through setState, so the delegate and rival checks run again now.
  setState(s);
}

void GestureRecognizer::takeTouchesFromViews() {
  for (auto& t : touches_) {
    // Each touch is taken once, so a second recognition does not cancel it twice.
    if (t->isTakenFromView()) continue;
    t->setTakenFromView(true);
    auto v = t->view();
    if (!v || !t->isDeliveredToView()) continue;
    // The view heard this touch begin; it now hears it cancelled.
    Event e({t}, now());
    v->touchesCancelled({t}, &e);
  }
}

void GestureRecognizer::sendActions() {
  // Iterates over a copy, so actions that add or remove targets do not disturb the loop.
  auto targets = targets_;
  for (auto& [target, action] : targets) {
    if (action) action(*this);
  }
}

}  // namespace platform
