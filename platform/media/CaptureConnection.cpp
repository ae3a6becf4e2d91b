/*
 * Stores a connection's device, orientation and mirroring state behind one mutex. While the
 * automatic flag is on, mirroring is worked out from the device's position on each read; an
 * explicit setVideoMirrored turns that flag off.
 */
#include "platform/media/CaptureConnection.h"

#include "platform/media/CaptureDevice.h"

namespace platform {

std::shared_ptr<CaptureDevice> CaptureConnection::device() const {
  std::lock_guard lock(mutex_);
  return device_;
}

void CaptureConnection::setDevice(std::shared_ptr<CaptureDevice> device) {
  std::lock_guard lock(mutex_);
  device_ = std::move(device);
}

// Always video, whatever device is attached.
std::string CaptureConnection::mediaType() const { return CaptureDevice::kMediaTypeVideo; }

CaptureVideoOrientation CaptureConnection::videoOrientation() const {
  std::lock_guard lock(mutex_);
  return orientation_;
}

void CaptureConnection::setVideoOrientation(CaptureVideoOrientation o) {
  std::lock_guard lock(mutex_);
  orientation_ = o;
}

bool CaptureConnection::automaticallyAdjustsVideoMirroring() const {
  std::lock_guard lock(mutex_);
  return automatic_;
}

void CaptureConnection::setAutomaticallyAdjustsVideoMirroring(bool on) {
  std::lock_guard lock(mutex_);
  automatic_ = on;
}

bool CaptureConnection::isVideoMirrored() const {
  std::lock_guard lock(mutex_);
  // Worked out on each read, so replacing the device changes the answer; with no device it is
  // false.
  if (automatic_) return device_ && device_->position() == CaptureDevicePosition::Front;
  return mirrored_;
}

void CaptureConnection::setVideoMirrored(bool mirrored) {
  std::lock_guard lock(mutex_);
  // Turning automatic adjustment back on afterwards follows the camera again and ignores
  // mirrored_.
  automatic_ = false;
  mirrored_ = mirrored;
}

}  // namespace platform
