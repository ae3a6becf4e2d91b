#pragma once
// THImageEditInstance: the one-photo road of the app. A feature sets the DIY flag and the crop
// type, sets itself as the selection delegate and starts the flow; the flow opens the camera
// screen or the phone's photo library, passes the picture through the crop screen when asked, and
// always ends in the filter and DIY-frame screen, whose picture goes to the delegate (and, when
// there is one, out as "Save_Filter_Notification" with {"Save_Filter_Image_Key": picture} as the
// notification's object). One flow runs at a time; main thread only.
//
// Callers:
//   auto flow = THImageEditInstance::shareInstance();
//   flow->setMIfHaveDiy(false);
//   flow->setClipType(1);
//   flow->setSelectDelegate(me);          // a weak reference; an empty one keeps the previous
//   flow->selectImage(/*camera*/ false, /*clip*/ true);
// and get didSelectImage(flow, picture) or didCancelSelect(flow). A cancelled crop or filter
// screen returns to the picker or camera without telling the delegate.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/photos/camera/THCameraViewController.h"
#include "app/photos/clip/SNSClipViewController.h"
#include "app/photos/filter/FilterViewController.h"
#include "platform/foundation/Value.h"
#include "platform/media/ImagePickerController.h"

namespace platform {
class Image;
class NavigationController;
class ViewController;
}  // namespace platform

class THImageEditInstance;

// The picture carried in the notification's dictionary under "Save_Filter_Image_Key":
//   auto held = std::dynamic_pointer_cast<THEditedImage>(note.object["Save_Filter_Image_Key"].object());
class THEditedImage : public platform::ValueObject {
 public:
  explicit THEditedImage(std::shared_ptr<platform::Image> image) : image_(std::move(image)) {}
  std::string className() const override { return "UIImage"; }
  const std::shared_ptr<platform::Image>& image() const { return image_; }

 private:
  std::shared_ptr<platform::Image> image_;
};

// Both calls are optional: respondsTo...() says whether the delegate takes each.
class THSelectImageDelegate {
 public:
  virtual ~THSelectImageDelegate() = default;
  virtual bool respondsToDidSelectImage() const { return true; }
  virtual bool respondsToDidCancelSelect() const { return true; }
  // The finished picture; null when the filter screen could not make one.
  virtual void didSelectImage(THImageEditInstance& flow, const std::shared_ptr<platform::Image>& image) {
    (void)flow, (void)image;
  }
  virtual void didCancelSelect(THImageEditInstance& flow) { (void)flow; }
};

class THImageEditInstance : public platform::ImagePickerControllerDelegate,
                            public THAvCameraDelegate,
                            public SNSClipViewControllerDelegate,
                            public THFilterCtrlDelegate,
                            public std::enable_shared_from_this<THImageEditInstance> {
 public:
  static constexpr const char* kSaveFilterNotification = "Save_Filter_Notification";
  static constexpr const char* kSaveFilterImageKey = "Save_Filter_Image_Key";
  static constexpr const char* kNoCameraTip = "您的手机不支持拍照功能";
  static constexpr const char* kNoLibraryTip = "您的手机没有相册选择功能";
  static constexpr const char* kPickFailedTip = "照片选择失败";
  static constexpr const char* kSmallCropDevice = "iPhone4";
  static constexpr double kSmallCropBox = 960;
  static constexpr double kCropBox = 1200;
  static constexpr double kFilterBox = 800;
  static constexpr double kCameraCropBox = 800;
  static constexpr double kTipRaise = 40;
  static constexpr double kOldSystemShift = 20;

  static std::shared_ptr<THImageEditInstance> shareInstance();
  static void resetForTesting();

  bool mIfHaveDiy() const { return mIfHaveDiy_; }
  void setMIfHaveDiy(bool v) { mIfHaveDiy_ = v; }
  int32_t clipType() const { return clipType_; }
  void setClipType(int32_t v) { clipType_ = v; }
  bool isClip() const { return isClip_; }
  bool isCamera() const { return isCamera_; }
  int32_t diySelectIndex() const { return diySelectIndex_; }
  std::shared_ptr<THSelectImageDelegate> selectDelegate() const { return selectDelegate_.lock(); }
  // An empty reference is ignored: the previous delegate stays.
  void setSelectDelegate(const std::weak_ptr<THSelectImageDelegate>& d);

  const std::shared_ptr<platform::ImagePickerController>& mAlbumPickerCtrl() const { return mAlbumPickerCtrl_; }
  const std::shared_ptr<platform::NavigationController>& mCameraPickerCtrl() const { return mCameraPickerCtrl_; }
  const std::shared_ptr<THCameraViewController>& mCameraCtrl() const { return mCameraCtrl_; }
  const std::shared_ptr<SNSClipViewController>& mClipCtrl() const { return mClipCtrl_; }
  const std::shared_ptr<FilterViewController>& mFilterCtrl() const { return mFilterCtrl_; }

  // width / height of the crop window: 0 → 1.338, 2 → 0.75, any other → 1.
  static float getWidthDivHeightValueFromClipType(int32_t type);
  // The box a library picture enters the crop screen in: 960 on the small device, else 1200.
  static double cropBoxForLibrary();

  void selectImage(bool camera, bool clip);
  void deleteHeadImage() {}

  // ImagePickerControllerDelegate
  void imagePickerControllerDidFinishPickingMediaWithInfo(platform::ImagePickerController& picker,
                                                          const platform::ImagePickerMediaInfo& info) override;
  void imagePickerControllerDidCancel(platform::ImagePickerController& picker) override;
  // THAvCameraDelegate
  void didSelectCameraWithAvCamera(THCameraViewController& camera,
                                   const std::shared_ptr<platform::Image>& image) override;
  void cancelSelectCameraWithAvCamera(THCameraViewController& camera) override;
  void didClickSelectAlbumPhoto(THCameraViewController& camera) override;
  // SNSClipViewControllerDelegate
  void clipControllerSaveImage(SNSClipViewController& controller,
                               const std::shared_ptr<platform::Image>& image) override;
  void cancelClipImageInController(SNSClipViewController& controller) override;
  // THFilterCtrlDelegate (the flow does not take deleteImageEditFilter)
  bool respondsToDeleteImageEditFilter() const override { return false; }
  void saveEditFilter(FilterViewController& filter, const std::shared_ptr<platform::Image>& image) override;
  void cancelEditFilter(FilterViewController& filter) override;

 private:
  static void showTip(const std::string& text, bool raised);
  std::shared_ptr<platform::ViewController> presentingScreen() const;
  std::shared_ptr<SNSClipViewController> makeClipScreen(const std::shared_ptr<platform::Image>& picture);
  std::shared_ptr<FilterViewController> makeFilterScreen();
  void pushOn(const std::shared_ptr<platform::NavigationController>& nav,
              const std::shared_ptr<platform::ViewController>& screen);
  void tellCancel();
  void restoreShiftedScreen();
  // The camera shot's file is for its filter screen only: it goes with the next shot and when the
  // flow ends.
  void removeShotFile();

  bool mIfHaveDiy_ = false;
  int32_t clipType_ = 0;
  bool isClip_ = false;
  bool isCamera_ = false;
  int32_t diySelectIndex_ = 0;
  std::weak_ptr<THSelectImageDelegate> selectDelegate_;
  std::shared_ptr<platform::ImagePickerController> mAlbumPickerCtrl_;
  std::shared_ptr<platform::NavigationController> mCameraPickerCtrl_;
  std::shared_ptr<THCameraViewController> mCameraCtrl_;
  std::shared_ptr<SNSClipViewController> mClipCtrl_;
  std::shared_ptr<FilterViewController> mFilterCtrl_;
  // The screen moved up for the camera on an old system, put back when the camera goes.
  std::weak_ptr<platform::View> shiftedView_;
  std::optional<std::string> shotFile_;
};
