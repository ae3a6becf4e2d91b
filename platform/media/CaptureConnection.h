#pragma once
// The link from a session's camera to an output: the orientation stills are taken in and whether
// they are mirrored. Mirroring follows the camera (front mirrored, back not) until it is set.

#include <memory>
#include <mutex>
#include <string>

namespace platform {

class CaptureDevice;

enum class CaptureVideoOrientation : int32_t {
  Portrait = 1,
  PortraitUpsideDown = 2,
  LandscapeRight = 3,
  LandscapeLeft = 4,
};

class CaptureConnection {
 public:
  explicit CaptureConnection(std::shared_ptr<CaptureDevice> device) : device_(std::move(device)) {}

  std::shared_ptr<CaptureDevice> device() const;
  void setDevice(std::shared_ptr<CaptureDevice> device);
  // The media type of the input port ("vide").
  std::string mediaType() const;

  bool isEnabled() const { return true; }
  bool isVideoOrientationSupported() const { return true; }
  CaptureVideoOrientation videoOrientation() const;
  void setVideoOrientation(CaptureVideoOrientation o);
  bool isVideoMirroringSupported() const { return true; }
  bool automaticallyAdjustsVideoMirroring() const;
  void setAutomaticallyAdjustsVideoMirroring(bool on);
  bool isVideoMirrored() const;
  // Setting the mirroring switches off the automatic adjustment.
  void setVideoMirrored(bool mirrored);

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<CaptureDevice> device_;
  CaptureVideoOrientation orientation_ = CaptureVideoOrientation::Portrait;
  bool automatic_ = true;
  bool mirrored_ = false;
};

}  // namespace platform
