#pragma once
// A recognizer of one gesture in the touches that reach a view (tap, long press, pan, pinch,
// swipe are the subclasses). Recognizers see touches before the view does; once one recognizes,
// the other recognizers watching the same touches fail (unless a delegate lets them recognize
// simultaneously) and, with cancelsTouchesInView, the view is told its touches were cancelled.
// A recognizer that must wait for another to fail holds its recognition until that one fails.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/foundation/Clock.h"
#include "platform/graphics/Geometry.h"
#include "platform/ui/Touch.h"

namespace platform {

class Event;
class GestureRecognizer;
class Timer;
class View;

class GestureRecognizerDelegate {
 public:
  virtual ~GestureRecognizerDelegate() = default;
  virtual bool gestureRecognizerShouldBegin(GestureRecognizer& recognizer) {
    (void)recognizer;
    return true;
  }
  virtual bool gestureRecognizerShouldReceiveTouch(GestureRecognizer& recognizer, const Touch& touch) {
    (void)recognizer;
    (void)touch;
    return true;
  }
  virtual bool gestureRecognizerShouldRecognizeSimultaneouslyWith(GestureRecognizer& recognizer,
                                                                 GestureRecognizer& other) {
    (void)recognizer;
    (void)other;
    return false;
  }
};

class GestureRecognizer : public std::enable_shared_from_this<GestureRecognizer> {
 public:
  // The phone's numbering; a discrete gesture goes from Possible to Recognized (= Ended).
  enum class State { Possible = 0, Began = 1, Changed = 2, Ended = 3, Cancelled = 4, Failed = 5 };
  static constexpr State Recognized = State::Ended;
  using Action = std::function<void(GestureRecognizer& recognizer)>;

  GestureRecognizer();
  virtual ~GestureRecognizer();
  GestureRecognizer(const GestureRecognizer&) = delete;
  GestureRecognizer& operator=(const GestureRecognizer&) = delete;

  // Actions run on every change to Began, Changed, Ended (Recognized) and Cancelled.
  void addTarget(const void* target, Action action);
  void removeTarget(const void* target);

  State state() const { return state_; }
  bool isEnabled() const { return enabled_; }
  // Disabling a recognizer in the middle of a gesture cancels it.
  void setEnabled(bool enabled);
  View* view() const { return view_; }
  bool cancelsTouchesInView() const { return cancelsTouchesInView_; }
  void setCancelsTouchesInView(bool v) { cancelsTouchesInView_ = v; }
  bool delaysTouchesBegan() const { return delaysTouchesBegan_; }
  void setDelaysTouchesBegan(bool v) { delaysTouchesBegan_ = v; }
  bool delaysTouchesEnded() const { return delaysTouchesEnded_; }
  void setDelaysTouchesEnded(bool v) { delaysTouchesEnded_ = v; }
  std::shared_ptr<GestureRecognizerDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<GestureRecognizerDelegate> d) { delegate_ = std::move(d); }
  // This recognizer recognizes only once the other has failed, and fails when the other recognizes.
  void requireGestureRecognizerToFail(const std::shared_ptr<GestureRecognizer>& other);

  // The centre of the touches (of the last ones, once they have ended), in the view's coordinates
  // (null: the window's).
  virtual Point locationInView(const View* view) const;
  int64_t numberOfTouches() const { return static_cast<int64_t>(touches_.size()); }
  Point locationOfTouch(int64_t index, const View* view) const;

  // --- For subclasses: the touches this recognizer watches, and state changes.
  virtual void touchesBegan(const TouchSet& touches, Event* event) { (void)touches, (void)event; }
  virtual void touchesMoved(const TouchSet& touches, Event* event) { (void)touches, (void)event; }
  virtual void touchesEnded(const TouchSet& touches, Event* event) { (void)touches, (void)event; }
  virtual void touchesCancelled(const TouchSet& touches, Event* event);
  // Back to Possible after a gesture; subclasses clear their own state too.
  virtual void reset();
  // Subclasses that wait between touch sequences (a second tap) stay involved meanwhile.
  virtual bool isAwaitingTouches() const { return false; }

  // --- For the window and the view.
  void setView(View* view);
  // Adds and removes watched touches around delivery.
  void trackTouches(const TouchSet& touches);
  void untrackFinishedTouches();
  const TouchSet& trackedTouches() const { return touches_; }
  // Resets a finished gesture whose touches are gone.
  void resetIfDone();

 protected:
  // Moves to a new state, with the checks of the recognizer system: the delegate and the views may
  // refuse a beginning; a recognizer waiting on another holds back; a recognized gesture makes its
  // rivals fail and takes its touches from their views.
  void setState(State state);
  // A one-shot timer on the main run loop that holds only a weak reference to the recognizer.
  std::shared_ptr<Timer> scheduleTimer(double seconds, std::function<void(GestureRecognizer&)> fire);
  double now() const;
  // Where the touches were when the gesture started (window coordinates).
  Point centroid(const TouchSet& touches) const;

 private:
  bool shouldBegin();
  bool blockedByOthers();
  bool waitingForRequired() const;
  void recognizeNow(State state);
  void failDependents();
  void requiredDidFail();
  void takeTouchesFromViews();
  void sendActions();
  std::vector<GestureRecognizer*> rivals() const;

  State state_ = State::Possible;
  bool enabled_ = true;
  bool cancelsTouchesInView_ = true;
  bool delaysTouchesBegan_ = false;
  bool delaysTouchesEnded_ = true;
  View* view_ = nullptr;
  std::weak_ptr<GestureRecognizerDelegate> delegate_;
  std::vector<std::pair<const void*, Action>> targets_;
  TouchSet touches_;
  Point lastLocation_;
  std::vector<std::weak_ptr<GestureRecognizer>> required_;
  std::vector<std::weak_ptr<GestureRecognizer>> dependents_;
  // A recognition held back until the required recognizers fail.
  bool pending_ = false;
  State pendingState_ = State::Possible;
};

}  // namespace platform
