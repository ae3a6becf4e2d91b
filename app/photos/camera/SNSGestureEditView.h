#pragma once
// SNSGestureEditView: a view that reports taps, double taps, pinches and left and right swipes to
// its delegate (the camera screen's preview area). The recognisers are added on the first layout.

#include <cstdint>
#include <memory>

#include "platform/ui/View.h"

class SNSGestureEditView;

// Every call is optional (empty by default).
class SNSGestureEditViewDelegate {
 public:
  virtual ~SNSGestureEditViewDelegate() = default;
  virtual void gestureEditViewDidTapAtPoint(SNSGestureEditView& view, platform::Point p) { (void)view, (void)p; }
  virtual void gestureEditViewDidDoubleTapAtPoint(SNSGestureEditView& view, platform::Point p) { (void)view, (void)p; }
  virtual void gestureEditViewDidPinchWithScale(SNSGestureEditView& view, float scale) { (void)view, (void)scale; }
  // 1 right, 2 left.
  virtual void gestureEditViewDidSwipeWithDirection(SNSGestureEditView& view, uint32_t direction) {
    (void)view, (void)direction;
  }
};

class SNSGestureEditView : public platform::View {
 public:
  SNSGestureEditView() = default;
  explicit SNSGestureEditView(const platform::Rect& frame) : platform::View(frame) {}

  void setDelegate(std::weak_ptr<SNSGestureEditViewDelegate> d) { delegate_ = std::move(d); }
  bool isInitialized() const { return isInitialized_; }
  void layoutSubviews() override;

 private:
  std::weak_ptr<SNSGestureEditViewDelegate> delegate_;
  bool isInitialized_ = false;
};
