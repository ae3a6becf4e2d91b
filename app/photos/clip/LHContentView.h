#pragma once
// LHContentView: the crop container laid over the crop window. It makes the zoomable picture once
// and sends it every touch that reaches the container, inside the window or outside it.

#include <memory>

#include "app/photos/clip/SNSClipScrollView.h"
#include "platform/ui/View.h"

class LHContentView : public platform::View {
 public:
  LHContentView() = default;
  explicit LHContentView(const platform::Rect& frame) : platform::View(frame) {}

  const std::shared_ptr<SNSClipScrollView>& mShowImageView() const { return mShowImageView_; }
  // Makes the zoomable picture of the image (only the first time).
  void showImageView(const std::shared_ptr<platform::Image>& image);

  std::shared_ptr<platform::View> hitTest(platform::Point point, platform::Event* event) override;

 private:
  std::shared_ptr<SNSClipScrollView> mShowImageView_;
};
