#pragma once
// BeautifyViewController: skin beautification of the edit history's current picture. Whitening
// and smoothing share one slider (each keeps its own value); every change renders the picture
// again through the beauty engine off the main thread; holding a finger on the picture shows the
// unedited one; confirm pushes the result into the edit history as a beautify step. Only the
// latest rendering started is shown: a slower earlier one that ends later is dropped. Main thread
// only.

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Slider.h"
#include "platform/ui/ViewController.h"

namespace platform {
class GestureRecognizer;
class Image;
}  // namespace platform

class BeautifyViewController : public platform::ViewController {
 public:
  static constexpr const char* kNibName = "BeautifyViewController";
  static constexpr float kStartStrength = 50.0f;
  static constexpr double kMoveSeconds = 0.5;
  static constexpr double kSwitchSeconds = 0.3;
  static constexpr double kPressSeconds = 0.1;
  static constexpr const char* kThumbImage = "beautify_slide_node.png";
  static constexpr const char* kLeftTrackImage = "beautify_slide_left.png";
  static constexpr const char* kRightTrackImage = "beautify_slide_right.png";

  BeautifyViewController();

  const std::shared_ptr<platform::Image>& image() const { return image_; }
  const std::shared_ptr<platform::Image>& resultImage() const { return resultImage_; }
  float whiten() const { return whiten_; }
  float smooth() const { return smooth_; }
  bool rendering() const { return renderingsRunning_ > 0; }
  // Tests: what each rendering started from now on calls on its worker thread before it renders
  // (a gate that holds it), so that a test can act while a rendering is surely under way. Empty
  // by default.
  static void setRenderWaiterForTesting(std::function<void()> waiter);

  const std::shared_ptr<platform::ImageView>& imageView() const { return imageView_; }
  const std::shared_ptr<platform::View>& toolbar() const { return toolbar_; }
  const std::shared_ptr<platform::ImageView>& toolbarBG() const { return toolbarBG_; }
  const std::shared_ptr<platform::Slider>& slider() const { return slider_; }
  const std::shared_ptr<platform::Button>& buttonSmooth() const { return buttonSmooth_; }
  const std::shared_ptr<platform::Button>& buttonWhiten() const { return buttonWhiten_; }
  const std::shared_ptr<platform::Button>& cancelButton() const { return cancelButton_; }
  const std::shared_ptr<platform::Button>& confirmButton() const { return confirmButton_; }
  const std::shared_ptr<platform::ActivityIndicatorView>& indicator() const { return indicator_; }

  void loadView() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidUnload() override;

  void cancelButtonPressed();
  void confirmButtonPressed();
  void whitenButtonPressed();
  void smoothButtonPressed();
  void sliderValueChanged();
  void imageViewTouched(platform::GestureRecognizer& recognizer);
  void beautify();

 private:
  std::shared_ptr<BeautifyViewController> self();
  std::shared_ptr<platform::Button> makeButton(const platform::Rect& frame, const char* title,
                                               void (BeautifyViewController::*action)());
  void leave(const platform::Rect& imageFrame);

  std::shared_ptr<platform::Image> image_;
  std::shared_ptr<platform::Image> resultImage_;
  float whiten_ = kStartStrength;
  float smooth_ = kStartStrength;
  // The number of the latest rendering started; a result of an older one is not shown.
  uint64_t renderSerial_ = 0;
  int32_t renderingsRunning_ = 0;
  bool leaving_ = false;

  std::shared_ptr<platform::ImageView> imageView_;
  std::shared_ptr<platform::View> toolbar_;
  std::shared_ptr<platform::ImageView> toolbarBG_;
  std::shared_ptr<platform::Slider> slider_;
  std::shared_ptr<platform::Button> buttonSmooth_, buttonWhiten_, cancelButton_, confirmButton_;
  std::shared_ptr<platform::ActivityIndicatorView> indicator_;
};
