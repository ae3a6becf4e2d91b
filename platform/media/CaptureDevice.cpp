/*
 * Models cameras as shared objects in a process-wide list, filled with a default back and front
 * camera on first use unless setDevices filled it first. Each device guards its settings with
 * mutex_. The generated getters and setters all take that mutex, and the setters also require the
 * configuration lock flag and a feature check. currentFrame serves a stored image first, then a
 * generator, then a shared test picture built once.
 */
#include "platform/media/CaptureDevice.h"

#include "platform/foundation/FileManager.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/graphics/Image.h"

namespace platform {

namespace {

std::mutex gDevicesMutex;
std::vector<std::shared_ptr<CaptureDevice>> gDevices;
// Tells an explicitly set empty list apart from one not built yet, so setDevices({}) stays empty.
bool gDevicesSet = false;

// The back camera gets every feature and the front camera none.
std::vector<std::shared_ptr<CaptureDevice>> phoneCameras() {
  return {CaptureDevice::create("com.apple.avfoundation.avcapturedevice.built-in_video:0", CaptureDevicePosition::Back,
                                {true, true, true, true}),
          CaptureDevice::create("com.apple.avfoundation.avcapturedevice.built-in_video:1",
                                CaptureDevicePosition::Front, {})};
}

// The default frame: left half red, right half blue, so that turns and mirrors show.
std::shared_ptr<Image> testPicture() {
  // Fills RGBA bytes, four per pixel, row by row.
  const int w = CaptureDevice::kGeneratedFrameWidth, h = CaptureDevice::kGeneratedFrameHeight;
  Data pixels(static_cast<size_t>(w) * h * 4);
  for (int y = 0; y < h; y++) {
    for (int x = 0; x < w; x++) {
      uint8_t* p = &pixels[(static_cast<size_t>(y) * w + x) * 4];
      const bool left = x < w / 2;
      p[0] = left ? 220 : 20;
      // Green rises from 0 on the top row to 99 on the bottom one: 479 * 100 / 480 = 99.
      p[1] = static_cast<uint8_t>(y * 100 / h);
      p[2] = left ? 20 : 220;
      p[3] = 255;
    }
  }
  return Image::imageWithPixels(w, h, std::move(pixels));
}

}  // namespace

std::shared_ptr<CaptureDevice> CaptureDevice::create(std::string uniqueID, CaptureDevicePosition position,
                                                     Features features) {
  return std::make_shared<CaptureDevice>(std::move(uniqueID), position, features);
}

CaptureDevice::CaptureDevice(std::string uniqueID, CaptureDevicePosition position, Features features)
    : uniqueID_(std::move(uniqueID)), position_(position), features_(features) {
  // A camera with flash starts in Auto; the others stay Off.
  if (features_.flash) flashMode_ = CaptureFlashMode::Auto;
}

std::vector<std::shared_ptr<CaptureDevice>> CaptureDevice::devices() {
  std::lock_guard lock(gDevicesMutex);
  // Built lazily, so calling setDevices before first use replaces the defaults without ever
  // building them.
  if (!gDevicesSet) {
    gDevices = phoneCameras();
    gDevicesSet = true;
  }
  return gDevices;
}

std::vector<std::shared_ptr<CaptureDevice>> CaptureDevice::devicesWithMediaType(const std::string& mediaType) {
  std::vector<std::shared_ptr<CaptureDevice>> out;
  for (auto& d : devices())
    if (d->hasMediaType(mediaType)) out.push_back(d);
  return out;
}

std::shared_ptr<CaptureDevice> CaptureDevice::defaultDeviceWithMediaType(const std::string& mediaType) {
  auto all = devicesWithMediaType(mediaType);
  // Prefers the first back camera, otherwise the first listed, or null when no device has the
  // type.
  for (auto& d : all)
    if (d->position() == CaptureDevicePosition::Back) return d;
  return all.empty() ? nullptr : all.front();
}

void CaptureDevice::setDevices(std::vector<std::shared_ptr<CaptureDevice>> devices) {
  std::lock_guard lock(gDevicesMutex);
  gDevices = std::move(devices);
  gDevicesSet = true;
}

void CaptureDevice::resetForTesting() {
  std::lock_guard lock(gDevicesMutex);
  gDevices.clear();
  gDevicesSet = false;
}

std::string CaptureDevice::localizedName() const {
  switch (position_) {
    case CaptureDevicePosition::Back: return "Back Camera";
    case CaptureDevicePosition::Front: return "Front Camera";
    default: return "Camera";
  }
}

bool CaptureDevice::lockForConfiguration(ErrorInfo* error) {
  std::lock_guard lock(mutex_);
  // While a refusal is set, locking fails and locked_ keeps its previous value.
  if (lockRefusal_) {
    if (error) *error = *lockRefusal_;
    return false;
  }
  locked_ = true;
  return true;
}

void CaptureDevice::unlockForConfiguration() {
  std::lock_guard lock(mutex_);
  locked_ = false;
}

void CaptureDevice::setLockRefusal(std::optional<ErrorInfo> error) {
  std::lock_guard lock(mutex_);
  lockRefusal_ = std::move(error);
}

bool CaptureDevice::lockedFor(const char* what) const {
  // Called by the setters with mutex_ held; logs each attempt made without the lock.
  if (!locked_) TWYN_LOG_ERROR("camera setting {} changed without a configuration lock", what);
  return locked_;
}

bool CaptureDevice::isFlashModeSupported(CaptureFlashMode mode) const {
  // Off is always supported, so a camera without flash can still be set to Off.
  return features_.flash || mode == CaptureFlashMode::Off;
}
bool CaptureDevice::isTorchModeSupported(CaptureTorchMode mode) const {
  return features_.torch || mode == CaptureTorchMode::Off;
}
bool CaptureDevice::isFocusModeSupported(CaptureFocusMode mode) const {
  // Every focus mode except Locked depends on the focus-point feature.
  return features_.focusPointOfInterest || mode == CaptureFocusMode::Locked;
}
bool CaptureDevice::isExposureModeSupported(CaptureExposureMode mode) const {
  // Only AutoExpose depends on the exposure-point feature; Locked and ContinuousAutoExposure are
  // always allowed.
  return features_.exposurePointOfInterest || mode != CaptureExposureMode::AutoExpose;
}

// Each use defines a getter and a setter that take mutex_. The setter changes the member only when
// the lock flag is set and the supported expression, evaluated with value in scope, holds. The
// support checks read only features_, which is fixed after construction, so they need no second
// lock.
#define TWYN_CAPTURE_PROPERTY(Type, getter, setter, member, supported)   \
  Type CaptureDevice::getter() const {                                    \
    std::lock_guard lock(mutex_);                                         \
    return member;                                                        \
  }                                                                       \
  bool CaptureDevice::setter(Type value) {                                \
    std::lock_guard lock(mutex_);                                         \
    if (!lockedFor(#getter) || !(supported)) return false;                \
    member = value;                                                       \
    return true;                                                          \
  }

TWYN_CAPTURE_PROPERTY(CaptureFlashMode, flashMode, setFlashMode, flashMode_, isFlashModeSupported(value))
TWYN_CAPTURE_PROPERTY(CaptureTorchMode, torchMode, setTorchMode, torchMode_, isTorchModeSupported(value))
TWYN_CAPTURE_PROPERTY(CaptureFocusMode, focusMode, setFocusMode, focusMode_, isFocusModeSupported(value))
TWYN_CAPTURE_PROPERTY(Point, focusPointOfInterest, setFocusPointOfInterest, focusPoint_,
                      features_.focusPointOfInterest && value.x >= 0 && value.x <= 1 && value.y >= 0 && value.y <= 1)
TWYN_CAPTURE_PROPERTY(CaptureExposureMode, exposureMode, setExposureMode, exposureMode_, isExposureModeSupported(value))
TWYN_CAPTURE_PROPERTY(Point, exposurePointOfInterest, setExposurePointOfInterest, exposurePoint_,
                      features_.exposurePointOfInterest && value.x >= 0 && value.x <= 1 && value.y >= 0 && value.y <= 1)
TWYN_CAPTURE_PROPERTY(bool, isSubjectAreaChangeMonitoringEnabled, setSubjectAreaChangeMonitoringEnabled,
                      subjectAreaMonitoring_, true)
#undef TWYN_CAPTURE_PROPERTY

void CaptureDevice::subjectAreaDidChange() {
  // The flag is read through its getter, which takes and releases mutex_, so the notification is
  // posted without the lock held.
  if (!isSubjectAreaChangeMonitoringEnabled()) return;
  NotificationCenter::defaultCenter().postNotificationName(kSubjectAreaDidChangeNotification,
                                                           Value(std::static_pointer_cast<ValueObject>(shared_from_this())));
}

void CaptureDevice::setFrameGenerator(std::function<std::shared_ptr<Image>()> generator) {
  std::lock_guard lock(mutex_);
  generator_ = std::move(generator);
  // Drops any image loaded from a file so that the generator takes effect.
  frame_.reset();
}

bool CaptureDevice::setFrameImageFile(const std::string& path) {
  auto attrs = FileManager::attributesOfItem(path);
  // The size is checked before reading so that a file over the limit is never loaded.
  if (!attrs || attrs->size > kMaxFrameFileBytes) return false;
  auto bytes = FileManager::contentsAtPath(path);
  auto image = bytes ? Image::imageWithData(*bytes) : nullptr;
  if (!image) return false;
  std::lock_guard lock(mutex_);
  // An image file replaces any generator.
  generator_ = nullptr;
  frame_ = std::move(image);
  return true;
}

std::shared_ptr<Image> CaptureDevice::currentFrame() const {
  std::function<std::shared_ptr<Image>()> generator;
  {
    std::lock_guard lock(mutex_);
    if (frame_) return frame_;
    // The generator is copied out and called after the lock is released, so it can call back into
    // the device without deadlocking on mutex_.
    generator = generator_;
  }
  if (generator) return generator();
  // Built on first need, and the same image is returned for every device with no frame source.
  static const std::shared_ptr<Image> kTestPicture = testPicture();
  return kTestPicture;
}

}  // namespace platform
