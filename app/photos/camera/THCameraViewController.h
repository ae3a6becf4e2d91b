#pragma once
// THCameraViewController: the app's camera screen. The live picture fills the preview area; the
// tool bar holds the shutter, the camera switch, the flash (off → auto → on), cancel and, in DIY
// mode, the photo library. In DIY mode the chosen frame (four coloured bands, a top and a bottom
// decoration) lies over the picture, chosen from the DIY strip or by swiping over the preview. A
// cover hides the preview while the camera starts, switches or shoots. The photo as shot goes to
// the delegate; the frame is drawn into it later by the editing screen. Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/photos/camera/AVCamCaptureManager.h"
#include "app/photos/camera/SNSGestureEditView.h"
#include "app/photos/strip/THResourceSelectView.h"
#include "platform/foundation/Value.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/ViewController.h"

namespace platform {
class CaptureVideoPreviewLayer;
class Timer;
}  // namespace platform

class THCameraViewController;

// Every call is optional (empty by default).
class THAvCameraDelegate {
 public:
  virtual ~THAvCameraDelegate() = default;
  virtual void didSelectCameraWithAvCamera(THCameraViewController& camera,
                                           const std::shared_ptr<platform::Image>& image) {
    (void)camera, (void)image;
  }
  virtual void cancelSelectCameraWithAvCamera(THCameraViewController& camera) { (void)camera; }
  virtual void didClickSelectAlbumPhoto(THCameraViewController& camera) { (void)camera; }
};

class THCameraViewController : public platform::ViewController,
                               public AVCamCaptureManagerDelegate,
                               public SNSGestureEditViewDelegate,
                               public THSlectViewDelegate {
 public:
  static constexpr const char* kNibName = "THCameraViewController";
  static constexpr double kToolBarHeight = 53;
  static constexpr double kBandWidth = 8;
  static constexpr double kStripToggleMove = 86;
  // Screens taller than this keep the strip up: no strip toggle.
  static constexpr double kSmallScreenHeight = 481;
  static constexpr double kCoverAwaySeconds = 0.15;
  static constexpr double kStripToggleSeconds = 0.3;
  // How long the cover stays over the preview after a shot was handed over.
  static constexpr double kAfterShotSeconds = 0.3;
  static constexpr const char* kFlashOffImage = "cam_flashoff_normal.png";
  static constexpr const char* kFlashAutoImage = "cam_flashauto_normal.png";
  static constexpr const char* kFlashOnImage = "cam_flashon_normal.png";
  static constexpr const char* kFocusImage = "camera_focus.png";
  static constexpr const char* kSwitchFailedTip = "切换摄像头失败";
  static constexpr const char* kCameraFailedTip = "相机出错了，请重试";

  THCameraViewController();
  ~THCameraViewController() override;

  void setDelegate(std::weak_ptr<THAvCameraDelegate> d) { delegate_ = std::move(d); }
  bool ifHaveDiy() const { return ifHaveDiy_; }
  void setIfHaveDiy(bool v) { ifHaveDiy_ = v; }
  int32_t diySelectIndex() const { return diySelectIndex_; }
  int32_t flashMode() const { return flashMode_; }
  const std::optional<std::vector<std::shared_ptr<THSelectObj>>>& diyResArray() const { return diyResArray_; }
  const std::shared_ptr<AVCamCaptureManager>& cameraManager() const { return cameraManager_; }
  const std::shared_ptr<platform::CaptureVideoPreviewLayer>& previewLayer() const { return previewLayer_; }
  platform::Size visiblePhotoSize() const { return visiblePhotoSize_; }

  // The views of the screen's layout.
  const std::shared_ptr<SNSGestureEditView>& cameraView() const { return cameraView_; }
  const std::shared_ptr<platform::View>& cameraCoverView() const { return cameraCoverView_; }
  const std::shared_ptr<platform::View>& toolBar() const { return toolBar_; }
  const std::shared_ptr<platform::Button>& captureButton() const { return captureButton_; }
  const std::shared_ptr<platform::Button>& changeCameraButton() const { return changeCameraButton_; }
  const std::shared_ptr<platform::Button>& flashSettingButton() const { return flashSettingButton_; }
  const std::shared_ptr<platform::Button>& showOrHideThumbBtn() const { return showOrHideThumbBtn_; }
  const std::shared_ptr<platform::Button>& albumBtn() const { return albumBtn_; }
  const std::shared_ptr<platform::Button>& cancelButton() const { return cancelButton_; }
  const std::shared_ptr<platform::ImageView>& topDiyImgView() const { return topDiyImgView_; }
  const std::shared_ptr<platform::ImageView>& bottomDiyImgView() const { return bottomDiyImgView_; }
  const std::shared_ptr<platform::ImageView>& frameDiyImgView() const { return frameDiyImgView_; }
  const std::shared_ptr<platform::View>& frameTopView() const { return frameTopView_; }
  const std::shared_ptr<platform::View>& frameBottomView() const { return frameBottomView_; }
  const std::shared_ptr<platform::View>& frameLeftView() const { return frameLeftView_; }
  const std::shared_ptr<platform::View>& frameRightView() const { return frameRightView_; }
  const std::shared_ptr<THResourceSelectView>& diySelectView() const { return diySelectView_; }

  void loadView() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void viewDidDisappear(bool animated) override;

  // Actions.
  void takePhotoAction();
  void toggleCameraAction();
  void flashControlAction();
  void cancelTakeCamera();
  void getAlbumPhoto();
  void showOrHideThumbnails();

  void setFlashState(int32_t mode);
  void setNullMode();
  void selectDiyWithIndex(int32_t index);
  void readResourceWithType();
  std::shared_ptr<THResourceSelectView> loadSelectView();
  void setupCameraCoverView();
  void resetCameraCoverView();
  void hideCameraCover();
  void disableUI();
  void enableUI();
  void checkCameraTools();

  // AVCamCaptureManagerDelegate
  void captureManagerDidStartRunning(AVCamCaptureManager& m) override;
  void captureManagerDidToggleCamera(AVCamCaptureManager& m) override;
  void captureManagerStillImageCaptured(AVCamCaptureManager& m, const std::shared_ptr<platform::Image>& image) override;
  void captureManagerCaptureStillImageFailed(AVCamCaptureManager& m, const platform::ErrorInfo* error) override;
  // A camera that failed (a switch, a focus lock, the running session): the failure is shown and
  // the screen is usable again.
  void captureManagerDidFailWithError(AVCamCaptureManager& m, const platform::ErrorInfo* error) override;
  // SNSGestureEditViewDelegate
  void gestureEditViewDidTapAtPoint(SNSGestureEditView& view, platform::Point p) override;
  void gestureEditViewDidSwipeWithDirection(SNSGestureEditView& view, uint32_t direction) override;
  // THSlectViewDelegate
  void selectViewDidSelectIndex(THResourceSelectView& view, int32_t index) override;

  // Where the screen's analytics events go besides the analytics SDK (tests).
  using EventObserver = std::function<void(const std::string& event, const platform::Value& props)>;
  static void setEventObserver(EventObserver observer);

 private:
  std::shared_ptr<THCameraViewController> self();
  void report(const std::string& event, const platform::Value& props = platform::Value());
  std::vector<std::shared_ptr<platform::View>> diyViews() const;
  void showBands(bool shown);
  // The shutter, the switch and the view's touches back after a shot that failed.
  void recoverFromFailedShot();
  static void showTip(const std::string& text);

  std::weak_ptr<THAvCameraDelegate> delegate_;
  bool ifHaveDiy_ = false;
  int32_t diySelectIndex_ = 0;
  int32_t flashMode_ = 0;
  std::optional<std::vector<std::shared_ptr<THSelectObj>>> diyResArray_;
  std::shared_ptr<AVCamCaptureManager> cameraManager_;
  std::shared_ptr<platform::CaptureVideoPreviewLayer> previewLayer_;
  platform::Size visiblePhotoSize_;
  std::shared_ptr<SNSGestureEditView> cameraView_;
  std::shared_ptr<platform::View> cameraCoverView_;
  std::shared_ptr<platform::View> toolBar_;
  std::shared_ptr<platform::Button> captureButton_, changeCameraButton_, flashSettingButton_, showOrHideThumbBtn_,
      albumBtn_, cancelButton_;
  std::shared_ptr<platform::ImageView> topDiyImgView_, bottomDiyImgView_, frameDiyImgView_;
  std::shared_ptr<platform::View> frameTopView_, frameBottomView_, frameLeftView_, frameRightView_;
  std::shared_ptr<THResourceSelectView> diySelectView_;
  std::shared_ptr<platform::Timer> afterShotTimer_;
  // A camera switch is under way: its failure is told once, by the switch.
  bool switching_ = false;
};
