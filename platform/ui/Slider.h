#pragma once
// A value between a minimum and a maximum, set by dragging the thumb along the track. A
// continuous slider sends ValueChanged with every move, another only when the finger lifts.

#include <memory>

#include "platform/ui/Control.h"

namespace platform {

class Image;

class Slider : public Control {
 public:
  static constexpr double kThumbWidth = 23;

  Slider();
  explicit Slider(const Rect& frame);

  double value() const { return value_; }
  void setValue(double value, bool animated = false);
  double minimumValue() const { return minimum_; }
  void setMinimumValue(double v);
  double maximumValue() const { return maximum_; }
  void setMaximumValue(double v);
  bool isContinuous() const { return continuous_; }
  void setContinuous(bool v) { continuous_ = v; }
  // The pictures of the thumb and of the track left and right of it (kept for the screens that
  // set them; the renderer draws the plain slider).
  std::shared_ptr<Image> thumbImage() const { return thumbImage_; }
  void setThumbImage(std::shared_ptr<Image> image) { thumbImage_ = std::move(image); }
  std::shared_ptr<Image> minimumTrackImage() const { return minimumTrackImage_; }
  void setMinimumTrackImage(std::shared_ptr<Image> image) { minimumTrackImage_ = std::move(image); }
  std::shared_ptr<Image> maximumTrackImage() const { return maximumTrackImage_; }
  void setMaximumTrackImage(std::shared_ptr<Image> image) { maximumTrackImage_ = std::move(image); }
  // Where the thumb's centre is for a value (the slider's coordinates).
  Point thumbCenterForValue(double value) const;

  bool beginTrackingWithTouch(Touch& touch, Event* event) override;
  bool continueTrackingWithTouch(Touch& touch, Event* event) override;
  void endTrackingWithTouch(Touch* touch, Event* event) override;

 protected:
  void appendDescription(std::string& line) const override;

 private:
  double valueAt(Point p) const;

  double value_ = 0;
  double minimum_ = 0;
  double maximum_ = 1;
  bool continuous_ = true;
  bool changed_ = false;
  std::shared_ptr<Image> thumbImage_, minimumTrackImage_, maximumTrackImage_;
};

}  // namespace platform
