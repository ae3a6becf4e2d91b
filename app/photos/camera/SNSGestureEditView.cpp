/*
 * Builds this view's gesture recognisers on the first layout pass only. Each recognised gesture
 * becomes a call on the weakly held delegate, and the call is skipped when the delegate is gone.
 * Single and double taps report the touch point in this view, pinches report the recogniser's
 * scale, and swipes report the direction that recogniser was set to.
 */
#include "app/photos/camera/SNSGestureEditView.h"

#include "platform/ui/PinchGestureRecognizer.h"
#include "platform/ui/SwipeGestureRecognizer.h"
#include "platform/ui/TapGestureRecognizer.h"

void SNSGestureEditView::layoutSubviews() {
  // Layout runs many times, and this flag stops the recognisers from being added again on each
  // pass.
  if (isInitialized_) return;
  // The recognisers are owned by this view, so their actions may point back at it.
  auto tap = std::make_shared<platform::TapGestureRecognizer>();
  tap->addTarget(this, [this](platform::GestureRecognizer& r) {
    if (auto d = delegate_.lock()) d->gestureEditViewDidTapAtPoint(*this, r.locationInView(this));
  });
  addGestureRecognizer(tap);
  auto pinch = std::make_shared<platform::PinchGestureRecognizer>();
  pinch->addTarget(this, [this](platform::GestureRecognizer& r) {
    auto d = delegate_.lock();
    if (d) d->gestureEditViewDidPinchWithScale(*this, static_cast<float>(static_cast<platform::PinchGestureRecognizer&>(r).scale()));
  });
  addGestureRecognizer(pinch);
  auto doubleTap = std::make_shared<platform::TapGestureRecognizer>();
  doubleTap->setNumberOfTapsRequired(2);
  doubleTap->addTarget(this, [this](platform::GestureRecognizer& r) {
    if (auto d = delegate_.lock()) d->gestureEditViewDidDoubleTapAtPoint(*this, r.locationInView(this));
  });
  addGestureRecognizer(doubleTap);
  // A single tap waits until the double tap fails, so a double tap does not also report a tap.
  tap->requireGestureRecognizerToFail(doubleTap);
  // Each swipe recogniser is set to one direction here, so left and right each get their own
  // recogniser and report their own direction.
  for (uint32_t direction : {uint32_t{platform::SwipeDirection::Left}, uint32_t{platform::SwipeDirection::Right}}) {
    auto swipe = std::make_shared<platform::SwipeGestureRecognizer>();
    swipe->setDirection(direction);
    swipe->addTarget(this, [this, direction](platform::GestureRecognizer&) {
      if (auto d = delegate_.lock()) d->gestureEditViewDidSwipeWithDirection(*this, direction);
    });
    addGestureRecognizer(swipe);
  }
  isInitialized_ = true;
}
