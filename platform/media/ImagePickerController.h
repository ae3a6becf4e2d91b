#pragma once
// The image picker: a navigation controller over the photo library or the camera. With the photo
// library its first screen is the album list (the saved photos, then the named albums); opening an
// album pushes the album's photo grid; both screens are announced to the navigation delegate as
// they are about to show. With the saved photos the grid is the first screen; with the camera a
// camera screen takes pictures from the back camera's frames. A pick gives the picture and its
// reference URL to the picker's delegate and leaves the picker open: its owner dismisses it.
// A test or the host plays the person through openAlbum, pickPhotoAtIndex, takePicture and
// cancel.

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/NavigationController.h"

namespace platform {

class Image;
class ImagePickerController;

enum class ImagePickerControllerSourceType : int32_t { PhotoLibrary = 0, Camera = 1, SavedPhotosAlbum = 2 };

struct ImagePickerMediaInfo {
  std::string mediaType = "public.image";
  std::shared_ptr<Image> originalImage;  // UIImagePickerControllerOriginalImage
  std::shared_ptr<Image> editedImage;    // only when editing is allowed
  std::string referenceURL;              // UIImagePickerControllerReferenceURL; empty for the camera
};

class ImagePickerControllerDelegate {
 public:
  virtual ~ImagePickerControllerDelegate() = default;
  virtual void imagePickerControllerDidFinishPickingMediaWithInfo(ImagePickerController& picker,
                                                                  const ImagePickerMediaInfo& info) {
    (void)picker, (void)info;
  }
  virtual void imagePickerControllerDidCancel(ImagePickerController& picker) { (void)picker; }
};

// The album list and the photo grid: plain screens whose contents a test can read.
class ImagePickerAlbumListController : public ViewController {
 public:
  ImagePickerAlbumListController();
  // The saved photos first, then the named albums.
  std::vector<std::string> albumNames() const;
};

class ImagePickerPhotoGridController : public ViewController {
 public:
  explicit ImagePickerPhotoGridController(std::string album);
  const std::string& album() const { return album_; }
  std::vector<std::string> assetURLs() const;

 private:
  std::string album_;
};

class ImagePickerCameraController : public ViewController {};

class ImagePickerController : public NavigationController {
 public:
  ImagePickerController();
  static std::shared_ptr<ImagePickerController> create() { return std::make_shared<ImagePickerController>(); }

  static bool isSourceTypeAvailable(ImagePickerControllerSourceType type);
  static void setSourceTypeAvailable(ImagePickerControllerSourceType type, bool available);
  static void resetForTesting();

  ImagePickerControllerSourceType sourceType() const { return sourceType_; }
  // Starts over on the first screen of that source.
  void setSourceType(ImagePickerControllerSourceType type);
  bool allowsEditing() const { return allowsEditing_; }
  void setAllowsEditing(bool allow) { allowsEditing_ = allow; }

  std::shared_ptr<ImagePickerControllerDelegate> imagePickerDelegate() const { return pickerDelegate_.lock(); }
  void setImagePickerDelegate(std::weak_ptr<ImagePickerControllerDelegate> d) { pickerDelegate_ = std::move(d); }

  // The person's actions. openAlbum works on the album list, pickPhotoAtIndex on a photo grid,
  // takePicture on the camera screen; each answers whether it could be done.
  bool openAlbum(const std::string& name, bool animated = true);
  bool pickPhotoAtIndex(size_t index);
  bool takePicture();
  void cancel();

  // The first screen is announced to the navigation delegate as the picker appears.
  void viewWillAppear(bool animated) override;

 private:
  std::shared_ptr<ViewController> firstScreen() const;
  void deliver(const ImagePickerMediaInfo& info);

  ImagePickerControllerSourceType sourceType_ = ImagePickerControllerSourceType::PhotoLibrary;
  bool allowsEditing_ = false;
  std::weak_ptr<ImagePickerControllerDelegate> pickerDelegate_;
  std::weak_ptr<ViewController> announced_;
};

}  // namespace platform
