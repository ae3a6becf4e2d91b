/*
 * Converts a touch's stored screen positions into window or view coordinates, and moves a touch
 * through its phases on behalf of the event source. moveTo keeps the old location as the previous
 * one. end and cancel set the previous location to the current one, so the last step shows no
 * movement. Event::touchesForView picks out the touches delivered to exactly that view.
 */
#include "platform/ui/Touch.h"

#include "platform/ui/Event.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace platform {

Touch::Touch(Point screenLocation, double timestamp)
    : location_(screenLocation), previous_(screenLocation), timestamp_(timestamp) {}

Point Touch::screenPointInView(Point screenPoint, const View* view) {
  if (!view) return screenPoint;
  auto w = view->window();
  if (!w) return view->convertPointFromView(screenPoint, nullptr);
  // Screen coordinates are first converted into the window's coordinates, then into the view's.
  Point inWindow = w->convertFromSuperview(screenPoint);
  return view->convertPointFromView(inWindow, w.get());
}

Point Touch::locationInView(const View* view) const {
  if (!view) {
    auto w = window();
    // A null view means the touch's own window; without a window, the screen point comes back
    // unchanged.
    return w ? w->convertFromSuperview(location_) : location_;
  }
  return screenPointInView(location_, view);
}

Point Touch::previousLocationInView(const View* view) const {
  if (!view) {
    auto w = window();
    return w ? w->convertFromSuperview(previous_) : previous_;
  }
  return screenPointInView(previous_, view);
}

void Touch::moveTo(Point screenLocation, double timestamp) {
  previous_ = location_;
  location_ = screenLocation;
  timestamp_ = timestamp;
  phase_ = Phase::Moved;
}

void Touch::end(double timestamp) {
  previous_ = location_;
  timestamp_ = timestamp;
  phase_ = Phase::Ended;
}

void Touch::cancel(double timestamp) {
  previous_ = location_;
  timestamp_ = timestamp;
  phase_ = Phase::Cancelled;
}

TouchSet Event::touchesForView(const View* view) const {
  TouchSet out;
  for (auto& t : touches_) {
    // Views are compared by identity; a touch whose view is gone matches only a null view.
    if (t->view().get() == view) out.push_back(t);
  }
  return out;
}

}  // namespace platform
