#include "app/photos/clip/LHContentView.h"

#include "platform/graphics/Image.h"

void LHContentView::showImageView(const std::shared_ptr<platform::Image>& image) {
  if (mShowImageView_) return;
  mShowImageView_ = std::make_shared<SNSClipScrollView>(bounds());
  mShowImageView_->setMShowImage(image);
  addSubview(mShowImageView_);
  mShowImageView_->showSubView(image ? image->size() : platform::Size{}, false);
}

std::shared_ptr<platform::View> LHContentView::hitTest(platform::Point point, platform::Event* event) {
  // The container's whole reach drives the picture; a hidden or inert container takes nothing.
  if (isHidden() || !isUserInteractionEnabled() || !mShowImageView_) return platform::View::hitTest(point, event);
  return mShowImageView_;
}
