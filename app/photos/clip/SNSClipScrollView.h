#pragma once
// SNSClipScrollView: the zoomable picture under the crop window. It is its own scroll delegate and
// zooms its one image view between 1 and 5 times the size that covers the window.

#include <memory>

#include "platform/ui/ImageView.h"
#include "platform/ui/ScrollView.h"

class SNSClipScrollView : public platform::ScrollView, public platform::ScrollViewDelegate {
 public:
  static constexpr double kMaximumZoom = 5.0;
  static constexpr double kMinimumZoom = 1.0;

  explicit SNSClipScrollView(const platform::Rect& frame);

  const std::shared_ptr<platform::Image>& mShowImage() const { return mShowImage_; }
  void setMShowImage(std::shared_ptr<platform::Image> image) { mShowImage_ = std::move(image); }
  const std::shared_ptr<platform::ImageView>& showImageView() const { return showImageView_; }
  platform::Rect mClipRect() const { return mClipRect_; }
  void setMClipRect(const platform::Rect& r) { mClipRect_ = r; }

  // Lays the picture of that size out to cover the frame, centred (once).
  void showSubView(platform::Size size, bool clipSubView);

  std::shared_ptr<platform::View> viewForZoomingInScrollView(platform::ScrollView& scrollView) override;

 private:
  std::shared_ptr<platform::ImageView> showImageView_;
  std::shared_ptr<platform::Image> mShowImage_;
  platform::Rect mClipRect_;
};
