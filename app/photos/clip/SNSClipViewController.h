#pragma once
// SNSClipViewController: the crop screen. The picture lies under a crop window of a fixed aspect
// (width / height); the user pans and zooms it and confirms, and the part inside the window,
// cut from mClipImage, goes to the delegate. The screen never closes itself. Main thread only.

#include <memory>

#include "app/photos/clip/LHContentView.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/ViewController.h"

class SNSClipViewController;

// Both calls are optional: answers() says which the delegate takes.
class SNSClipViewControllerDelegate {
 public:
  virtual ~SNSClipViewControllerDelegate() = default;
  virtual bool respondsToClipControllerSaveImage() const { return true; }
  virtual bool respondsToCancelClipImageInController() const { return true; }
  virtual void clipControllerSaveImage(SNSClipViewController& controller,
                                       const std::shared_ptr<platform::Image>& image) {
    (void)controller, (void)image;
  }
  virtual void cancelClipImageInController(SNSClipViewController& controller) { (void)controller; }
};

class SNSClipViewController : public platform::ViewController {
 public:
  static constexpr const char* kNibName = "SNSClipViewController";
  static constexpr const char* kWindowImage = "clipCustom.png";
  static constexpr double kWindowX = 20;
  static constexpr double kWindowWidth = 280;
  // What the window's centring leaves out below it: the bar of the cancel and confirm controls.
  static constexpr double kBottomBarHeight = 58;
  static constexpr int kWindowImageCap = 40;

  SNSClipViewController();

  const std::shared_ptr<LHContentView>& mClipView() const { return mClipView_; }
  const std::shared_ptr<platform::ImageView>& clipImgView() const { return clipImgView_; }
  const std::shared_ptr<platform::Button>& cancelButton() const { return cancelButton_; }
  const std::shared_ptr<platform::Button>& confirmButton() const { return confirmButton_; }
  const std::shared_ptr<platform::Image>& mShowImage() const { return mShowImage_; }
  void setMShowImage(std::shared_ptr<platform::Image> v) { mShowImage_ = std::move(v); }
  const std::shared_ptr<platform::Image>& mClipImage() const { return mClipImage_; }
  void setMClipImage(std::shared_ptr<platform::Image> v) { mClipImage_ = std::move(v); }
  float widthDivHeightValue() const { return widthDivHeightValue_; }
  void setWidthDivHeightValue(float v) { widthDivHeightValue_ = v; }
  void setMClipDelegate(std::weak_ptr<SNSClipViewControllerDelegate> d) { mClipDelegate_ = std::move(d); }

  // The window of the current view height and aspect.
  platform::Rect windowFrame() const;

  void loadView() override;
  void viewWillAppear(bool animated) override;
  void viewDidUnload() override;
  void clipImage();
  void cancelClipImage();
  // The picture's part inside the rectangle (points of the picture), of exactly that size.
  static std::shared_ptr<platform::Image> pickedImageWithScale(const std::shared_ptr<platform::Image>& image,
                                                               const platform::Rect& rect);

 private:
  std::shared_ptr<LHContentView> mClipView_;
  std::shared_ptr<platform::ImageView> clipImgView_;
  std::shared_ptr<platform::Button> cancelButton_;
  std::shared_ptr<platform::Button> confirmButton_;
  std::shared_ptr<platform::Image> mShowImage_;
  std::shared_ptr<platform::Image> mClipImage_;
  std::weak_ptr<SNSClipViewControllerDelegate> mClipDelegate_;
  float widthDivHeightValue_ = 1.0f;
};
