#pragma once
// One finger on the screen: where it is (kept in screen coordinates), its phase, how many taps
// it made in a row, and the window, view and gesture recognizers it was delivered to. Touches are
// made by the event source (the host or the test driver) and delivered through
// Application::sendEvent(), which picks the window.

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/graphics/Geometry.h"

namespace platform {

class View;
class Window;
class GestureRecognizer;

class Touch {
 public:
  enum class Phase { Began = 0, Moved = 1, Stationary = 2, Ended = 3, Cancelled = 4 };

  // A new touch that begins at a point of the screen.
  Touch(Point screenLocation, double timestamp);

  Phase phase() const { return phase_; }
  double timestamp() const { return timestamp_; }
  int64_t tapCount() const { return tapCount_; }
  std::shared_ptr<View> view() const { return view_.lock(); }
  std::shared_ptr<Window> window() const { return window_.lock(); }
  // Location in the view's coordinates (null: the window's).
  Point locationInView(const View* view) const;
  Point previousLocationInView(const View* view) const;
  // A screen point in a view's coordinates (null view: the screen point itself).
  static Point screenPointInView(Point screenPoint, const View* view);
  const std::vector<std::shared_ptr<GestureRecognizer>>& gestureRecognizers() const { return recognizers_; }

  // For the event source: move the finger, lift it, or have the system take it away.
  void moveTo(Point screenLocation, double timestamp);
  void end(double timestamp);
  void cancel(double timestamp);
  void setTapCount(int64_t n) { tapCount_ = n; }
  void setPhase(Phase p) { phase_ = p; }

  // For the application and the window: where the touch was delivered.
  void setWindow(const std::shared_ptr<Window>& window) { window_ = window; }
  void setView(const std::shared_ptr<View>& view) { view_ = view; }
  void setGestureRecognizers(std::vector<std::shared_ptr<GestureRecognizer>> r) { recognizers_ = std::move(r); }
  // Once a recognizer takes the touch, its view hears no more of it.
  bool isTakenFromView() const { return takenFromView_; }
  void setTakenFromView(bool v) { takenFromView_ = v; }
  // Whether the view heard the touch begin.
  bool isDeliveredToView() const { return deliveredToView_; }
  void setDeliveredToView(bool v) { deliveredToView_ = v; }
  Point screenLocation() const { return location_; }

 private:
  std::weak_ptr<Window> window_;
  std::weak_ptr<View> view_;
  Point location_;
  Point previous_;
  double timestamp_;
  Phase phase_ = Phase::Began;
  int64_t tapCount_ = 1;
  bool takenFromView_ = false;
  bool deliveredToView_ = false;
  std::vector<std::shared_ptr<GestureRecognizer>> recognizers_;
};

using TouchSet = std::vector<std::shared_ptr<Touch>>;

}  // namespace platform
