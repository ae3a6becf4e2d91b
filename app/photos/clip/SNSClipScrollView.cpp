/*
 * Sizes and centres one image view so the picture covers the scroll view's frame, and names that
 * view as the one to zoom. showSubView must run on an object held by a shared_ptr, because it
 * makes itself the delegate through shared_from_this.
 */
#include "app/photos/clip/SNSClipScrollView.h"

#include <algorithm>

SNSClipScrollView::SNSClipScrollView(const platform::Rect& frame) : platform::ScrollView(frame) {}

void SNSClipScrollView::showSubView(platform::Size size, bool clipSubView) {
  setDelegate(std::weak_ptr<platform::ScrollViewDelegate>(
      std::static_pointer_cast<SNSClipScrollView>(shared_from_this())));
  setClipsToBounds(clipSubView);
  if (showImageView_) return;
  const platform::Size frameSize = frame().size;
  if (!(size.width > 0 && size.height > 0)) return;
  // The larger ratio makes the picture cover both sides: a 560 by 420 picture in a 280 by 280
  // frame gives s = 0.667, content of 373.3 by 280 and a starting offset of (46.7, 0).
  const double s = std::max(frameSize.width / size.width, frameSize.height / size.height);
  const platform::Size covered{size.width * s, size.height * s};
  showImageView_ = std::make_shared<platform::ImageView>(platform::Rect(0, 0, covered.width, covered.height));
  addSubview(showImageView_);
  // The picture starts centred under the window.
  setContentSize(covered);
  setContentOffset(platform::Point{covered.width > frameSize.width ? (covered.width - frameSize.width) * 0.5 : 0,
                                   covered.height > frameSize.height ? (covered.height - frameSize.height) * 0.5 : 0});
  showImageView_->setUserInteractionEnabled(false);
  showImageView_->setImage(mShowImage_);
  setMaximumZoomScale(kMaximumZoom);
  setMinimumZoomScale(kMinimumZoom);
  setBackgroundColor(platform::Color::black());
}

std::shared_ptr<platform::View> SNSClipScrollView::viewForZoomingInScrollView(platform::ScrollView& /*scrollView*/) {
  return showImageView_;
}
