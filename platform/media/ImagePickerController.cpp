/*
 * Drives the picker's screens. A source type picks the first screen and resets the stack to it,
 * and each of the person's actions checks which screen is on top before pushing a photo grid or
 * handing a picture to the picker delegate. Each source's availability is a process-wide flag, and
 * the camera also needs at least one capture device.
 */
#include "platform/media/ImagePickerController.h"

#include <array>
#include <atomic>

#include "platform/graphics/Image.h"
#include "platform/media/CaptureDevice.h"
#include "platform/media/PhotoLibrary.h"

namespace platform {

namespace {
std::array<std::atomic<bool>, 3> gAvailable{true, true, true};

// One flag per source type, indexed by the enum's value 0, 1 or 2.
std::atomic<bool>& available(ImagePickerControllerSourceType type) {
  return gAvailable[static_cast<size_t>(type) % gAvailable.size()];
}
}  // namespace

ImagePickerAlbumListController::ImagePickerAlbumListController() { setTitle("Photos"); }

std::vector<std::string> ImagePickerAlbumListController::albumNames() const {
  std::vector<std::string> names{PhotoLibrary::kSavedPhotosName};
  for (auto& n : PhotoLibrary::albumNames()) names.push_back(n);
  return names;
}

ImagePickerPhotoGridController::ImagePickerPhotoGridController(std::string album) : album_(std::move(album)) {
  setTitle(album_);
}

std::vector<std::string> ImagePickerPhotoGridController::assetURLs() const {
  if (album_ == PhotoLibrary::kSavedPhotosName) return PhotoLibrary::savedPhotoURLs();
  return PhotoLibrary::assetURLsInAlbum(album_);
}

ImagePickerController::ImagePickerController() : NavigationController(std::make_shared<ImagePickerAlbumListController>()) {}

bool ImagePickerController::isSourceTypeAvailable(ImagePickerControllerSourceType type) {
  if (type == ImagePickerControllerSourceType::Camera && CaptureDevice::devices().empty()) return false;
  return available(type);
}

void ImagePickerController::setSourceTypeAvailable(ImagePickerControllerSourceType type, bool is) {
  available(type) = is;
}

void ImagePickerController::resetForTesting() {
  for (auto& a : gAvailable) a = true;
}

// PhotoLibrary, and any other value, gets the album list.
std::shared_ptr<ViewController> ImagePickerController::firstScreen() const {
  switch (sourceType_) {
    case ImagePickerControllerSourceType::Camera: return std::make_shared<ImagePickerCameraController>();
    case ImagePickerControllerSourceType::SavedPhotosAlbum:
      return std::make_shared<ImagePickerPhotoGridController>(PhotoLibrary::kSavedPhotosName);
    case ImagePickerControllerSourceType::PhotoLibrary: break;
  }
  return std::make_shared<ImagePickerAlbumListController>();
}

void ImagePickerController::setSourceType(ImagePickerControllerSourceType type) {
  sourceType_ = type;
  // Replaces the whole stack without animation, so any pushed grid is dropped.
  setViewControllers({firstScreen()}, false);
}

bool ImagePickerController::openAlbum(const std::string& name, bool animated) {
  auto list = std::dynamic_pointer_cast<ImagePickerAlbumListController>(topViewController());
  if (!list) return false;
  const auto names = list->albumNames();
  // Only names the list shows can be opened. An unknown album gives false and pushes nothing.
  if (std::find(names.begin(), names.end(), name) == names.end()) return false;
  pushViewController(std::make_shared<ImagePickerPhotoGridController>(name), animated);
  return true;
}

bool ImagePickerController::pickPhotoAtIndex(size_t index) {
  auto grid = std::dynamic_pointer_cast<ImagePickerPhotoGridController>(topViewController());
  if (!grid) return false;
  const auto urls = grid->assetURLs();
  // An index past the grid's end, or an asset whose image can't be loaded, gives false and
  // delivers nothing.
  if (index >= urls.size()) return false;
  ImagePickerMediaInfo info;
  info.originalImage = PhotoLibrary::imageForAssetURL(urls[index]);
  if (!info.originalImage) return false;
  info.referenceURL = urls[index];
  deliver(info);
  return true;
}

bool ImagePickerController::takePicture() {
  // Works only while the camera screen is on top. The frame comes from the default video device,
  // and a missing device or frame gives false.
  if (!std::dynamic_pointer_cast<ImagePickerCameraController>(topViewController())) return false;
  auto camera = CaptureDevice::defaultDeviceWithMediaType(CaptureDevice::kMediaTypeVideo);
  auto frame = camera ? camera->currentFrame() : nullptr;
  if (!frame) return false;
  ImagePickerMediaInfo info;
  // The camera's pictures stand as a portrait phone holds them.
  info.originalImage = Image::imageWithImage(*frame, frame->scale(), ImageOrientation::Right);
  deliver(info);
  return true;
}

void ImagePickerController::deliver(const ImagePickerMediaInfo& given) {
  ImagePickerMediaInfo info = given;
  // With editing allowed, the edited image is simply the original.
  if (allowsEditing_) info.editedImage = info.originalImage;
  // Holds the picker alive while the delegate runs, in case the delegate drops the last other
  // reference to it.
  auto keep = shared_from_this();
  if (auto d = imagePickerDelegate()) d->imagePickerControllerDidFinishPickingMediaWithInfo(*this, info);
}

void ImagePickerController::viewWillAppear(bool animated) {
  NavigationController::viewWillAppear(animated);
  auto top = topViewController();
  // Announces only a stack of exactly one screen, and each such screen only once. announced_ is
  // weak so it doesn't keep a replaced screen alive, and a new first screen from setSourceType is
  // announced on the next appearance.
  if (!top || announced_.lock() == top || viewControllers().size() != 1) return;
  announced_ = top;
  if (auto d = delegate()) d->navigationControllerWillShowViewController(*this, top, animated);
}

void ImagePickerController::cancel() {
  auto keep = shared_from_this();
  if (auto d = imagePickerDelegate()) d->imagePickerControllerDidCancel(*this);
}

}  // namespace platform
