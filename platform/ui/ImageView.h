#pragma once
// A picture in a view, placed by the view's content mode; or a sequence of pictures played over a
// duration (on the platform clock), repeated a number of times or until stopped. Image views do
// not take touches unless told to.

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/foundation/Clock.h"
#include "platform/ui/View.h"

namespace platform {

class Image;
class Timer;

class ImageView : public View {
 public:
  ImageView();
  explicit ImageView(const Rect& frame);
  // Sized to the picture.
  explicit ImageView(std::shared_ptr<Image> image);
  ~ImageView() override;

  const std::shared_ptr<Image>& image() const { return image_; }
  void setImage(std::shared_ptr<Image> image);
  const std::shared_ptr<Image>& highlightedImage() const { return highlightedImage_; }
  void setHighlightedImage(std::shared_ptr<Image> image) { highlightedImage_ = std::move(image); }
  bool isHighlighted() const { return highlighted_; }
  void setHighlighted(bool v) { highlighted_ = v; }

  const std::vector<std::shared_ptr<Image>>& animationImages() const { return animationImages_; }
  void setAnimationImages(std::vector<std::shared_ptr<Image>> images);
  // Seconds for one pass (0: a thirtieth of a second a picture).
  double animationDuration() const { return animationDuration_; }
  void setAnimationDuration(double seconds) { animationDuration_ = seconds; }
  // 0 repeats until stopped.
  int64_t animationRepeatCount() const { return animationRepeatCount_; }
  void setAnimationRepeatCount(int64_t n) { animationRepeatCount_ = n; }
  void startAnimating();
  void stopAnimating();
  bool isAnimating() const { return animating_; }
  // The index of the animation picture shown now (-1 when not animating).
  int64_t currentAnimationFrame() const;
  // The picture shown now: the animation's current picture, else the (highlighted) image.
  std::shared_ptr<Image> displayedImage() const;

  // The picture's size (the current size without one).
  Size sizeThatFits(Size size) const override;

 protected:
  void appendDescription(std::string& line) const override;

 private:
  double onePass() const;

  std::shared_ptr<Image> image_;
  std::shared_ptr<Image> highlightedImage_;
  bool highlighted_ = false;
  std::vector<std::shared_ptr<Image>> animationImages_;
  double animationDuration_ = 0;
  int64_t animationRepeatCount_ = 0;
  bool animating_ = false;
  MonoTime animationStart_{};
  std::shared_ptr<Timer> animationEnd_;
};

}  // namespace platform
