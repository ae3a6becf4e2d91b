#pragma once
// A camera (the phone's capture device). The phone has a back camera with flash, torch, and focus
// and exposure points of interest, and a front camera without them; a test or the host may set
// other devices and features. Settings change only while the device is locked for configuration,
// and a test or the host can make the lock refuse. A camera's frames come from an image file, a
// generator, or, by default, a generated test picture (its left half red, its right half blue).

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"
#include "platform/graphics/Geometry.h"
#include "platform/ui/ErrorInfo.h"

namespace platform {

class Image;

enum class CaptureDevicePosition : int32_t { Unspecified = 0, Back = 1, Front = 2 };
enum class CaptureFlashMode : int32_t { Off = 0, On = 1, Auto = 2 };
enum class CaptureTorchMode : int32_t { Off = 0, On = 1, Auto = 2 };
enum class CaptureFocusMode : int32_t { Locked = 0, AutoFocus = 1, ContinuousAutoFocus = 2 };
enum class CaptureExposureMode : int32_t { Locked = 0, AutoExpose = 1, ContinuousAutoExposure = 2 };

class CaptureDevice : public std::enable_shared_from_this<CaptureDevice>, public ValueObject {
 public:
  static constexpr const char* kMediaTypeVideo = "vide";
  static constexpr const char* kMediaTypeAudio = "soun";
  static constexpr const char* kSubjectAreaDidChangeNotification = "AVCaptureDeviceSubjectAreaDidChangeNotification";
  // Frames from files are refused above this size.
  static constexpr uint64_t kMaxFrameFileBytes = 64u << 20;
  static constexpr int kGeneratedFrameWidth = 640;
  static constexpr int kGeneratedFrameHeight = 480;

  struct Features {
    bool flash = false;
    bool torch = false;
    bool focusPointOfInterest = false;
    bool exposurePointOfInterest = false;
  };

  static std::shared_ptr<CaptureDevice> create(std::string uniqueID, CaptureDevicePosition position, Features features);
  CaptureDevice(std::string uniqueID, CaptureDevicePosition position, Features features);
  std::string className() const override { return "AVCaptureDevice"; }

  static std::vector<std::shared_ptr<CaptureDevice>> devices();
  static std::vector<std::shared_ptr<CaptureDevice>> devicesWithMediaType(const std::string& mediaType);
  // The back camera (the first camera when there is no back one).
  static std::shared_ptr<CaptureDevice> defaultDeviceWithMediaType(const std::string& mediaType);
  static void setDevices(std::vector<std::shared_ptr<CaptureDevice>> devices);
  static void resetForTesting();

  const std::string& uniqueID() const { return uniqueID_; }
  std::string localizedName() const;
  CaptureDevicePosition position() const { return position_; }
  bool hasMediaType(const std::string& mediaType) const { return mediaType == kMediaTypeVideo; }

  bool lockForConfiguration(ErrorInfo* error = nullptr);
  void unlockForConfiguration();
  // Makes every lock fail with this error until cleared (nullopt).
  void setLockRefusal(std::optional<ErrorInfo> error);

  bool hasFlash() const { return features_.flash; }
  bool hasTorch() const { return features_.torch; }
  bool isFlashModeSupported(CaptureFlashMode mode) const;
  bool isTorchModeSupported(CaptureTorchMode mode) const;
  bool isFocusPointOfInterestSupported() const { return features_.focusPointOfInterest; }
  bool isFocusModeSupported(CaptureFocusMode mode) const;
  bool isExposurePointOfInterestSupported() const { return features_.exposurePointOfInterest; }
  bool isExposureModeSupported(CaptureExposureMode mode) const;

  // Each setter answers false, changing nothing, when the device is not locked or does not
  // support the value.
  CaptureFlashMode flashMode() const;
  bool setFlashMode(CaptureFlashMode mode);
  CaptureTorchMode torchMode() const;
  bool setTorchMode(CaptureTorchMode mode);
  CaptureFocusMode focusMode() const;
  bool setFocusMode(CaptureFocusMode mode);
  Point focusPointOfInterest() const;
  bool setFocusPointOfInterest(Point p);
  CaptureExposureMode exposureMode() const;
  bool setExposureMode(CaptureExposureMode mode);
  Point exposurePointOfInterest() const;
  bool setExposurePointOfInterest(Point p);
  bool isSubjectAreaChangeMonitoringEnabled() const;
  bool setSubjectAreaChangeMonitoringEnabled(bool enabled);
  // The scene in front of the camera changed: posts the notification while monitoring is on.
  void subjectAreaDidChange();

  // Where the frames come from.
  void setFrameGenerator(std::function<std::shared_ptr<Image>()> generator);
  // False when the file is missing, too large or not a picture.
  bool setFrameImageFile(const std::string& path);
  std::shared_ptr<Image> currentFrame() const;

 private:
  bool lockedFor(const char* what) const;

  mutable std::mutex mutex_;
  std::string uniqueID_;
  CaptureDevicePosition position_;
  Features features_;
  bool locked_ = false;
  std::optional<ErrorInfo> lockRefusal_;
  CaptureFlashMode flashMode_ = CaptureFlashMode::Off;
  CaptureTorchMode torchMode_ = CaptureTorchMode::Off;
  CaptureFocusMode focusMode_ = CaptureFocusMode::ContinuousAutoFocus;
  CaptureExposureMode exposureMode_ = CaptureExposureMode::ContinuousAutoExposure;
  Point focusPoint_{0.5, 0.5};
  Point exposurePoint_{0.5, 0.5};
  bool subjectAreaMonitoring_ = false;
  std::function<std::shared_ptr<Image>()> generator_;
  std::shared_ptr<Image> frame_;
};

}  // namespace platform
