/*
 * Scrolls by moving the bounds origin, which serves as the content offset, within the range set by
 * contentSize_ and contentInset_. A PanGestureRecognizer made in the constructor drives handlePan:
 * a drag sets the offset to dragStartOffset_ minus the translation, and on release restingTarget
 * picks where the content settles. That target is reached when a one-shot deceleration timer
 * fires. A PinchGestureRecognizer is added once a zoom limit is set, and it zooms through
 * setZoomScale, which scales the delegate's zooming view. Timers capture a weak pointer, so they
 * do nothing once the view is gone.
 */
#include "platform/ui/ScrollView.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Timer.h"
#include "platform/ui/PanGestureRecognizer.h"
#include "platform/ui/PinchGestureRecognizer.h"
#include "platform/ui/ViewAnimator.h"

namespace platform {

namespace {
// A finger faster than this (points a second) flicks a pager to the next page.
constexpr double kPageFlickVelocity = 100;
}  // namespace

ScrollView::ScrollView() : ScrollView(Rect()) {}

ScrollView::ScrollView(const Rect& frame) : View(frame) {
  setClipsToBounds(true);
  setMultipleTouchEnabled(true);
  pan_ = std::make_shared<PanGestureRecognizer>();
  // The cast holds because this action is added only to pan_.
  pan_->addTarget(this, [this](GestureRecognizer& r) { handlePan(static_cast<PanGestureRecognizer&>(r)); });
  addGestureRecognizer(pan_);
}

ScrollView::~ScrollView() {
  if (decelerationTimer_) decelerationTimer_->invalidate();
  if (scrollAnimationTimer_) scrollAnimationTimer_->invalidate();
}

void ScrollView::setContentOffset(Point offset) {
  Rect b = bounds();
  // Setting the same offset does nothing, so no scroll callback fires.
  if (b.origin == offset) return;
  auto keep = shared();
  // The animator is given the old and new offsets before the change takes place.
  ViewAnimator::propertyWillChange(*this, "contentOffset", b.origin, offset);
  setBounds(Rect(offset, b.size));
  contentOffsetDidChange();
  // Every real change of offset, whether from a drag, a deceleration or code, reaches
  // scrollViewDidScroll.
  if (auto d = delegate()) d->scrollViewDidScroll(*this);
}

void ScrollView::setContentOffset(Point offset, bool animated) {
  // Pending deceleration and earlier animation timers are stopped so they cannot move the offset
  // later.
  stopDeceleration();
  if (scrollAnimationTimer_) scrollAnimationTimer_->invalidate();
  bool moved = offset != contentOffset();
  setContentOffset(offset);
  // Only an animated change that moved the offset schedules scrollViewDidEndScrollingAnimation
  // after kScrollAnimationDuration; otherwise no end callback is sent.
  if (!animated || !moved) return;
  std::weak_ptr<View> weak = shared();
  scrollAnimationTimer_ = Timer::scheduled(seconds(kScrollAnimationDuration), false, [weak] {
    auto self = std::static_pointer_cast<ScrollView>(weak.lock());
    if (!self) return;
    if (auto d = self->delegate()) d->scrollViewDidEndScrollingAnimation(*self);
  }, RunLoop::main());
}

void ScrollView::setContentSize(Size size) { contentSize_ = size; }

void ScrollView::setContentInset(EdgeInsets inset) {
  if (inset == contentInset_) return;
  ViewAnimator::propertyWillChange(*this, "contentInset", contentInset_, inset);
  contentInset_ = inset;
}

std::optional<AnimationValue> ScrollView::animatableValue(const std::string& keyPath) const {
  if (keyPath == "contentInset") return contentInset_;
  if (keyPath == "contentOffset") return contentOffset();
  return View::animatableValue(keyPath);
}

// Insets let the offset go negative; e.g. a top inset of 20 allows y down to -20.
Point ScrollView::minimumContentOffset() const { return {-contentInset_.left, -contentInset_.top}; }

// The far limit is the content plus the trailing inset minus the visible size, never below the
// minimum; e.g. a content height of 1000 with no bottom inset and bounds of 480 gives 520.
Point ScrollView::maximumContentOffset() const {
  Point min = minimumContentOffset();
  Size b = bounds().size;
  return {std::max(min.x, contentSize_.width + contentInset_.right - b.width),
          std::max(min.y, contentSize_.height + contentInset_.bottom - b.height)};
}

Point ScrollView::clamped(Point offset) const {
  Point min = minimumContentOffset(), max = maximumContentOffset();
  return {std::clamp(offset.x, min.x, max.x), std::clamp(offset.y, min.y, max.y)};
}

void ScrollView::scrollRectToVisible(const Rect& rect, bool animated) {
  Point o = contentOffset();
  Size b = bounds().size;
  Rect r = rect.standardized();
  // The offset moves only as far as needed. A rect before the view aligns its leading edge; a rect
  // past the far edge aligns its far edge, but a rect larger than the bounds keeps its leading
  // edge in view.
  if (r.minX() < o.x) o.x = r.minX();
  else if (r.maxX() > o.x + b.width) o.x = std::min(r.minX(), r.maxX() - b.width);
  if (r.minY() < o.y) o.y = r.minY();
  else if (r.maxY() > o.y + b.height) o.y = std::min(r.minY(), r.maxY() - b.height);
  setContentOffset(clamped(o), animated);
}

bool ScrollView::canScrollHorizontally() const {
  // Content plus insets wider than the bounds, or alwaysBounceHorizontal_, allows horizontal
  // scrolling.
  return contentSize_.width + contentInset_.left + contentInset_.right > bounds().width() || alwaysBounceHorizontal_;
}

bool ScrollView::canScrollVertically() const {
  return contentSize_.height + contentInset_.top + contentInset_.bottom > bounds().height() || alwaysBounceVertical_;
}

bool ScrollView::gestureRecognizerShouldBegin(GestureRecognizer& recognizer) {
  if (&recognizer == pan_.get()) {
    if (!scrollEnabled_) return false;
    // The pan starts only if the dominant axis of its translation so far can scroll; e.g. a mostly
    // vertical drag on content that scrolls only sideways is refused.
    Point t = pan_->translationInView(nullptr);
    return std::fabs(t.x) > std::fabs(t.y) ? canScrollHorizontally() : canScrollVertically();
  }
  if (pinch_ && &recognizer == pinch_.get()) {
    auto d = delegate();
    // Pinching needs a zooming view from the delegate and a zoom range wider than a single scale.
    return d && d->viewForZoomingInScrollView(*this) && maximumZoomScale_ > minimumZoomScale_;
  }
  return true;
}

void ScrollView::stopDeceleration() {
  if (decelerationTimer_) decelerationTimer_->invalidate();
  decelerationTimer_.reset();
  decelerating_ = false;
}

Point ScrollView::restingTarget(Point velocity) const {
  Point o = contentOffset();
  Point target = o;
  if (pagingEnabled_) {
    Size page = bounds().size;
    auto snap = [&](double offset, double pageLength, double contentLength, double v) {
      if (pageLength <= 0) return offset;
      // f is the fractional page index. It is rounded to the nearest page, but a flick faster than
      // kPageFlickVelocity goes one way; e.g. f = 1.3 goes to page 2 with v = -150 and to page 1
      // with v = 150.
      double f = offset / pageLength;
      double p = v < -kPageFlickVelocity ? std::floor(f) + 1 : v > kPageFlickVelocity ? std::ceil(f) - 1 : std::round(f);
      // A partial last page counts as a page, and the small epsilon keeps an exact multiple such
      // as 960/320 at 3 pages.
      double pages = std::max(1.0, std::ceil(contentLength / pageLength - 1e-9));
      return std::clamp(p, 0.0, pages - 1) * pageLength;
    };
    if (canScrollHorizontally()) target.x = snap(o.x, page.width, contentSize_.width, velocity.x);
    if (canScrollVertically()) target.y = snap(o.y, page.height, contentSize_.height, velocity.y);
    return clamped(target);
  }
  // Momentum: the content keeps moving against the finger's last velocity and slows down.
  double factor = decelerationRate_ / (1 - decelerationRate_) / 1000;
  Point min = minimumContentOffset(), max = maximumContentOffset();
  // An axis already past its limits, pulled out while bouncing, gets no momentum and is only
  // clamped back.
  bool insideX = o.x >= min.x && o.x <= max.x, insideY = o.y >= min.y && o.y <= max.y;
  if (insideX && canScrollHorizontally()) target.x -= velocity.x * factor;
  if (insideY && canScrollVertically()) target.y -= velocity.y * factor;
  return clamped(target);
}

void ScrollView::handlePan(PanGestureRecognizer& pan) {
  auto keep = shared();
  switch (pan.state()) {
    case GestureRecognizer::State::Began: {
      // A new drag halts any deceleration and records the offset that the translation is measured
      // from.
      stopDeceleration();
      dragStartOffset_ = contentOffset();
      tracking_ = true;
      dragging_ = true;
      if (auto d = delegate()) d->scrollViewWillBeginDragging(*this);
      [[fallthrough]];
    }
    case GestureRecognizer::State::Changed: {
      Point t = pan.translationInView(nullptr);
      Point o = dragStartOffset_;
      bool h = canScrollHorizontally(), v = canScrollVertically();
      // With directional lock on content that scrolls both ways, only the dominant axis of the
      // translation moves.
      if (directionalLock_ && h && v) {
        if (std::fabs(t.x) > std::fabs(t.y)) v = false; else h = false;
      }
      if (h) o.x -= t.x;
      if (v) o.y -= t.y;
      // Without bouncing the drag cannot pull past the limits; with bouncing the offset may stay
      // out of range until release.
      if (!bounces_) o = clamped(o);
      setContentOffset(o);
      return;
    }
    case GestureRecognizer::State::Ended:
    case GestureRecognizer::State::Cancelled: {
      // A cancelled drag has no velocity, so the content only settles, e.g. snapping to a page or
      // back into range.
      Point velocity = pan.state() == GestureRecognizer::State::Ended ? pan.velocityInView(nullptr) : Point{};
      tracking_ = false;
      dragging_ = false;
      // The content decelerates when its resting target differs from where the drag left it.
      bool decelerate = restingTarget(velocity) != contentOffset();
      if (auto d = delegate()) d->scrollViewDidEndDraggingWillDecelerate(*this, decelerate);
      if (!decelerate) return;
      // The delegate may have changed the insets (a pull to refresh): aim from them.
      Point target = restingTarget(velocity);
      decelerating_ = true;
      if (auto d = delegate()) d->scrollViewWillBeginDecelerating(*this);
      std::weak_ptr<View> weak = shared();
      // The content jumps to the target when the timer fires after kDecelerationDuration; the
      // timer member is cleared before the offset changes.
      decelerationTimer_ = Timer::scheduled(seconds(kDecelerationDuration), false, [weak, target] {
        auto self = std::static_pointer_cast<ScrollView>(weak.lock());
        if (!self) return;
        self->decelerationTimer_.reset();
        self->setContentOffset(target);
        self->decelerating_ = false;
        if (auto d = self->delegate()) d->scrollViewDidEndDecelerating(*self);
      }, RunLoop::main());
      return;
    }
    default: return;
  }
}

void ScrollView::setMinimumZoomScale(double s) {
  minimumZoomScale_ = s;
  // The pinch recognizer is created lazily, on the first zoom limit that is set, and only once.
  if (!pinch_) {
    pinch_ = std::make_shared<PinchGestureRecognizer>();
    pinch_->addTarget(this, [this](GestureRecognizer& r) { handlePinch(static_cast<PinchGestureRecognizer&>(r)); });
    addGestureRecognizer(pinch_);
  }
}

void ScrollView::setMaximumZoomScale(double s) {
  maximumZoomScale_ = s;
  // Calling setMinimumZoomScale again with the current minimum reuses its lazy creation of the
  // pinch recognizer.
  setMinimumZoomScale(minimumZoomScale_);
}

void ScrollView::applyZoomScale(double scale) {
  zoomScale_ = scale;
  auto d = delegate();
  auto v = d ? d->viewForZoomingInScrollView(*this) : nullptr;
  if (!v) return;
  // The zooming view is scaled, recentred so its scaled frame starts at (0, 0), and that frame's
  // size becomes the content size; the offset is then clamped into the new range.
  v->setTransform(AffineTransform::scale(scale, scale));
  Rect f = v->frame();
  v->setCenter({f.width() / 2, f.height() / 2});
  contentSize_ = f.size;
  setContentOffset(clamped(contentOffset()));
}

void ScrollView::setZoomScale(double scale, bool animated) {
  (void)animated;
  // If the maximum is below the minimum, the minimum wins.
  double s = std::clamp(scale, minimumZoomScale_, std::max(minimumZoomScale_, maximumZoomScale_));
  applyZoomScale(s);
  if (auto d = delegate()) d->scrollViewDidZoom(*this);
}

void ScrollView::zoomToRect(const Rect& rect, bool animated) {
  Rect r = rect.standardized();
  if (r.isEmpty()) return;
  Size b = bounds().size;
  // The rectangle is in the zooming view's own (unscaled) coordinates.
  double s = std::min(b.width / r.width(), b.height / r.height());
  setZoomScale(s, animated);
  // The rect's origin times the new scale gives the offset in the scaled content.
  setContentOffset(clamped(Point{r.minX() * zoomScale_, r.minY() * zoomScale_}), animated);
}

void ScrollView::handlePinch(PinchGestureRecognizer& pinch) {
  auto keep = shared();
  auto d = delegate();
  auto v = d ? d->viewForZoomingInScrollView(*this) : nullptr;
  switch (pinch.state()) {
    case GestureRecognizer::State::Began:
      zooming_ = true;
      // The pinch scale is relative to the fingers' starting distance, so it multiplies the zoom
      // recorded at Began; e.g. zoom 1.5 and pinch scale 2 ask for 3, which is then clamped.
      zoomStartScale_ = zoomScale_;
      if (d) d->scrollViewWillBeginZoomingWithView(*this, v.get());
      [[fallthrough]];
    case GestureRecognizer::State::Changed:
      setZoomScale(zoomStartScale_ * pinch.scale());
      return;
    case GestureRecognizer::State::Ended:
    case GestureRecognizer::State::Cancelled:
      zooming_ = false;
      if (d) d->scrollViewDidEndZoomingWithViewAtScale(*this, v.get(), zoomScale_);
      return;
    default: return;
  }
}

bool ScrollView::scrollToTop() {
  if (!scrollsToTop_) return false;
  auto d = delegate();
  if (d && !d->scrollViewShouldScrollToTop(*this)) return false;
  // x is kept and y goes to the top-inset edge, using the animated path and its end callback.
  setContentOffset({contentOffset().x, minimumContentOffset().y}, true);
  // scrollViewDidScrollToTop is sent at once, before any scrollViewDidEndScrollingAnimation.
  if (auto d2 = delegate()) d2->scrollViewDidScrollToTop(*this);
  return true;
}

void ScrollView::appendDescription(std::string& line) const {
  Point o = contentOffset();
  // Zero coordinates are printed as 0.0, so a negative zero shows as 0.
  line += fmt::format(" offset=({:.6g}, {:.6g}) content=({:.6g}, {:.6g})", o.x == 0 ? 0.0 : o.x, o.y == 0 ? 0.0 : o.y,
                      contentSize_.width, contentSize_.height);
  // The zoom is shown only when it differs from 1.
  if (zoomScale_ != 1) line += fmt::format(" zoom={:.6g}", zoomScale_);
}

}  // namespace platform
