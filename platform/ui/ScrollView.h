#pragma once
// A view that shows part of a larger content: the content offset is the bounds' origin. A person
// drags it (its own pan recognizer: the content follows the finger; past the edges too while it
// bounces), lets go (momentum, bouncing back inside the insets, or snapping to a page settle over
// half a second on the platform clock) and pinches to zoom the delegate's zooming view. The
// delegate hears every step with the phone's calls.
//
// Inside an animation block, changes of the content inset and offset animate like any view
// property (key paths "contentInset" and "contentOffset"): the model value changes at once, the
// presentation value moves over the block's duration, and the block's completion runs when the
// animation ends on the platform clock.

#include <memory>

#include "platform/ui/View.h"

namespace platform {

class PanGestureRecognizer;
class PinchGestureRecognizer;
class ScrollView;
class Timer;

class ScrollViewDelegate {
 public:
  virtual ~ScrollViewDelegate() = default;
  virtual void scrollViewDidScroll(ScrollView& scrollView) { (void)scrollView; }
  virtual void scrollViewWillBeginDragging(ScrollView& scrollView) { (void)scrollView; }
  virtual void scrollViewDidEndDraggingWillDecelerate(ScrollView& scrollView, bool decelerate) {
    (void)scrollView, (void)decelerate;
  }
  virtual void scrollViewWillBeginDecelerating(ScrollView& scrollView) { (void)scrollView; }
  virtual void scrollViewDidEndDecelerating(ScrollView& scrollView) { (void)scrollView; }
  virtual void scrollViewDidEndScrollingAnimation(ScrollView& scrollView) { (void)scrollView; }
  // The view that zooms (none: no zooming).
  virtual std::shared_ptr<View> viewForZoomingInScrollView(ScrollView& scrollView) {
    (void)scrollView;
    return nullptr;
  }
  virtual void scrollViewWillBeginZoomingWithView(ScrollView& scrollView, View* view) { (void)scrollView, (void)view; }
  virtual void scrollViewDidZoom(ScrollView& scrollView) { (void)scrollView; }
  virtual void scrollViewDidEndZoomingWithViewAtScale(ScrollView& scrollView, View* view, double scale) {
    (void)scrollView, (void)view, (void)scale;
  }
  virtual bool scrollViewShouldScrollToTop(ScrollView& scrollView) {
    (void)scrollView;
    return true;
  }
  virtual void scrollViewDidScrollToTop(ScrollView& scrollView) { (void)scrollView; }
};

class ScrollView : public View {
 public:
  static constexpr double kDecelerationDuration = 0.5;
  static constexpr double kScrollAnimationDuration = 0.3;
  static constexpr double kDecelerationRateNormal = 0.998;
  static constexpr double kDecelerationRateFast = 0.99;

  ScrollView();
  explicit ScrollView(const Rect& frame);
  ~ScrollView() override;

  Point contentOffset() const { return bounds().origin; }
  void setContentOffset(Point offset);
  // Animated: the offset is set at once; scrollViewDidEndScrollingAnimation follows 0.3 seconds later.
  void setContentOffset(Point offset, bool animated);
  Size contentSize() const { return contentSize_; }
  virtual void setContentSize(Size size);
  EdgeInsets contentInset() const { return contentInset_; }
  void setContentInset(EdgeInsets inset);
  EdgeInsets scrollIndicatorInsets() const { return indicatorInsets_; }
  void setScrollIndicatorInsets(EdgeInsets inset) { indicatorInsets_ = inset; }
  // The offsets a resting scroll view can take (inside the content and its insets).
  Point minimumContentOffset() const;
  Point maximumContentOffset() const;
  void scrollRectToVisible(const Rect& rect, bool animated);

  bool isScrollEnabled() const { return scrollEnabled_; }
  void setScrollEnabled(bool v) { scrollEnabled_ = v; }
  bool isPagingEnabled() const { return pagingEnabled_; }
  void setPagingEnabled(bool v) { pagingEnabled_ = v; }
  bool bounces() const { return bounces_; }
  void setBounces(bool v) { bounces_ = v; }
  bool alwaysBounceVertical() const { return alwaysBounceVertical_; }
  void setAlwaysBounceVertical(bool v) { alwaysBounceVertical_ = v; }
  bool alwaysBounceHorizontal() const { return alwaysBounceHorizontal_; }
  void setAlwaysBounceHorizontal(bool v) { alwaysBounceHorizontal_ = v; }
  bool showsHorizontalScrollIndicator() const { return showsHorizontal_; }
  void setShowsHorizontalScrollIndicator(bool v) { showsHorizontal_ = v; }
  bool showsVerticalScrollIndicator() const { return showsVertical_; }
  void setShowsVerticalScrollIndicator(bool v) { showsVertical_ = v; }
  bool scrollsToTop() const { return scrollsToTop_; }
  void setScrollsToTop(bool v) { scrollsToTop_ = v; }
  bool isDirectionalLockEnabled() const { return directionalLock_; }
  void setDirectionalLockEnabled(bool v) { directionalLock_ = v; }
  double decelerationRate() const { return decelerationRate_; }
  void setDecelerationRate(double r) { decelerationRate_ = r; }

  bool isTracking() const { return tracking_; }
  bool isDragging() const { return dragging_; }
  bool isDecelerating() const { return decelerating_; }
  bool isZooming() const { return zooming_; }

  double zoomScale() const { return zoomScale_; }
  void setZoomScale(double scale, bool animated = false);
  double minimumZoomScale() const { return minimumZoomScale_; }
  void setMinimumZoomScale(double s);
  double maximumZoomScale() const { return maximumZoomScale_; }
  void setMaximumZoomScale(double s);
  bool bouncesZoom() const { return bouncesZoom_; }
  void setBouncesZoom(bool v) { bouncesZoom_ = v; }
  // Zooms so that the rectangle (in the zooming view's coordinates) fills the bounds.
  void zoomToRect(const Rect& rect, bool animated);

  std::shared_ptr<ScrollViewDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<ScrollViewDelegate> d) { delegate_ = std::move(d); }

  const std::shared_ptr<PanGestureRecognizer>& panGestureRecognizer() const { return pan_; }
  const std::shared_ptr<PinchGestureRecognizer>& pinchGestureRecognizer() const { return pinch_; }

  // A tap on the status bar: scrolls to the top when allowed.
  bool scrollToTop();

  bool gestureRecognizerShouldBegin(GestureRecognizer& recognizer) override;
  std::optional<AnimationValue> animatableValue(const std::string& keyPath) const override;

 protected:
  // Runs after the offset changed and before the delegate hears scrollViewDidScroll.
  virtual void contentOffsetDidChange() {}
  void appendDescription(std::string& line) const override;

 private:
  void handlePan(PanGestureRecognizer& pan);
  void handlePinch(PinchGestureRecognizer& pinch);
  void applyZoomScale(double scale);
  Point clamped(Point offset) const;
  Point restingTarget(Point velocity) const;
  bool canScrollHorizontally() const;
  bool canScrollVertically() const;
  void stopDeceleration();

  Size contentSize_;
  EdgeInsets contentInset_;
  EdgeInsets indicatorInsets_;
  bool scrollEnabled_ = true;
  bool pagingEnabled_ = false;
  bool bounces_ = true;
  bool alwaysBounceVertical_ = false;
  bool alwaysBounceHorizontal_ = false;
  bool showsHorizontal_ = true;
  bool showsVertical_ = true;
  bool scrollsToTop_ = true;
  bool directionalLock_ = false;
  double decelerationRate_ = kDecelerationRateNormal;
  bool tracking_ = false;
  bool dragging_ = false;
  bool decelerating_ = false;
  bool zooming_ = false;
  double zoomScale_ = 1;
  double minimumZoomScale_ = 1;
  double maximumZoomScale_ = 1;
  bool bouncesZoom_ = true;
  double zoomStartScale_ = 1;
  Point dragStartOffset_;
  std::weak_ptr<ScrollViewDelegate> delegate_;
  std::shared_ptr<PanGestureRecognizer> pan_;
  std::shared_ptr<PinchGestureRecognizer> pinch_;
  std::shared_ptr<Timer> decelerationTimer_;
  std::shared_ptr<Timer> scrollAnimationTimer_;
};

}  // namespace platform
