#pragma once
// SinglePickerController: a one-photo library picker restyled with the app's title bar, title
// label and back button. It reports the picked photo and its library URL, or the user leaving from
// the album list, to its own delegate; it never dismisses itself. Main thread only.

#include <memory>
#include <string>
#include <vector>

#include "platform/media/ImagePickerController.h"
#include "platform/ui/NavigationController.h"

class SinglePickerController;

// Every call is optional (empty by default).
class ImagePickerDelegate {
 public:
  virtual ~ImagePickerDelegate() = default;
  virtual void ImagePickerDidCancel(SinglePickerController& picker) { (void)picker; }
  virtual void ImagePickerDidFinishWithImage(SinglePickerController& picker, const std::shared_ptr<platform::Image>& image,
                                             const std::string& url) {
    (void)picker, (void)image, (void)url;
  }
  virtual void ImagePickerDidFinishWithImages(SinglePickerController& picker,
                                              const std::vector<std::shared_ptr<platform::Image>>& images) {
    (void)picker, (void)images;
  }
};

class SinglePickerController : public platform::ImagePickerController,
                               public platform::NavigationControllerDelegate,
                               public platform::ImagePickerControllerDelegate {
 public:
  static constexpr const char* kTitleBarImage = "picker_titlebar_bg.png";
  static constexpr const char* kBackNormalImage = "picker_back_normal.png";
  static constexpr const char* kBackPressedImage = "picker_back_pressed.png";
  // The album list's title: the key's own text, as the bundle has no translation of it.
  static constexpr const char* kFirstScreenTitle = "Choose Photo To Edit";

  // Photo library, cross-dissolve, its own delegate.
  static std::shared_ptr<SinglePickerController> create();
  SinglePickerController() = default;
  ~SinglePickerController() override;

  void setPickerDelegate(std::weak_ptr<ImagePickerDelegate> d) { pickerDelegate_ = std::move(d); }

  void navigationControllerWillShowViewController(platform::NavigationController& nav,
                                                  const std::shared_ptr<platform::ViewController>& controller,
                                                  bool animated) override;
  void imagePickerControllerDidFinishPickingMediaWithInfo(platform::ImagePickerController& picker,
                                                          const platform::ImagePickerMediaInfo& info) override;
  void onClickHome();
  void onClickBack();
  bool shouldAutorotateToInterfaceOrientation(int32_t orientation) const override { return orientation == 1; }
  void initViews() {}

 private:
  std::weak_ptr<ImagePickerDelegate> pickerDelegate_;
};
