/*
 * Shows a still picture or cycles through animation pictures by elapsed clock time. startAnimating
 * records a start time and, for a positive repeat count, a one-shot timer that clears the
 * animating flag after that many passes. currentAnimationFrame derives the index from the time
 * since the start, and displayedImage prefers that frame over the highlighted or plain image.
 */
#include "platform/ui/ImageView.h"

#include <cmath>

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Timer.h"
#include "platform/graphics/Image.h"

namespace platform {

ImageView::ImageView() : ImageView(Rect()) {}

// Image views start with user interaction off.
ImageView::ImageView(const Rect& frame) : View(frame) { setUserInteractionEnabled(false); }

ImageView::ImageView(std::shared_ptr<Image> image) : ImageView(Rect()) {
  // A null image keeps the empty frame.
  if (image) setFrame(Rect(Point{0, 0}, image->size()));
  image_ = std::move(image);
}

ImageView::~ImageView() {
  if (animationEnd_) animationEnd_->invalidate();
}

void ImageView::setImage(std::shared_ptr<Image> image) {
  image_ = std::move(image);
  setNeedsDisplay();
}

void ImageView::setAnimationImages(std::vector<std::shared_ptr<Image>> images) {
  animationImages_ = std::move(images);
  if (animationImages_.empty()) stopAnimating();
}

double ImageView::onePass() const {
  if (animationDuration_ > 0) return animationDuration_;
  // Twelve pictures with no duration give 0.4 seconds a pass.
  return static_cast<double>(animationImages_.size()) / 30.0;
}

void ImageView::startAnimating() {
  if (animationImages_.empty()) return;
  animating_ = true;
  animationStart_ = Clock::now();
  // Restarting cancels the earlier end timer so it cannot stop the new run early.
  if (animationEnd_) animationEnd_->invalidate();
  animationEnd_.reset();
  if (animationRepeatCount_ > 0) {
    // The timer holds the view weakly and does nothing once the view is gone.
    std::weak_ptr<View> weak = shared();
    animationEnd_ = Timer::scheduled(seconds(onePass() * static_cast<double>(animationRepeatCount_)), false, [weak] {
      if (auto v = std::static_pointer_cast<ImageView>(weak.lock())) v->animating_ = false;
    }, RunLoop::main());
  }
}

void ImageView::stopAnimating() {
  animating_ = false;
  if (animationEnd_) animationEnd_->invalidate();
  animationEnd_.reset();
}

int64_t ImageView::currentAnimationFrame() const {
  if (!animating_ || animationImages_.empty()) return -1;
  auto n = static_cast<int64_t>(animationImages_.size());
  double frame = onePass() / static_cast<double>(n);
  if (frame <= 0) return 0;
  double elapsed = toSeconds(Clock::now() - animationStart_);
  // Ten pictures over 2 seconds show each for 0.2 seconds: at 1.3 seconds floor(6.5) gives 6, at
  // 2.1 seconds 10 wraps to 0. The small epsilon keeps an exact boundary from landing one frame
  // early.
  return static_cast<int64_t>(std::floor(elapsed / frame + 1e-9)) % n;
}

std::shared_ptr<Image> ImageView::displayedImage() const {
  int64_t frame = currentAnimationFrame();
  if (frame >= 0) return animationImages_[static_cast<size_t>(frame)];
  if (highlighted_ && highlightedImage_) return highlightedImage_;
  return image_;
}

Size ImageView::sizeThatFits(Size size) const {
  (void)size;
  if (image_) return image_->size();
  return bounds().size;
}

void ImageView::appendDescription(std::string& line) const {
  if (image_) {
    Size s = image_->size();
    line += " image=" + std::to_string(static_cast<int64_t>(s.width)) + "x" + std::to_string(static_cast<int64_t>(s.height));
  }
  if (animating_) line += " animating frame=" + std::to_string(currentAnimationFrame());
}

}  // namespace platform
