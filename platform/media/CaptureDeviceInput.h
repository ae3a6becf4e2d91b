#pragma once
// A camera as a session's input. Making one fails (with an error) while camera access is denied,
// which a test or the host can set.

#include <memory>

#include "platform/ui/ErrorInfo.h"

namespace platform {

class CaptureDevice;

class CaptureDeviceInput {
 public:
  static constexpr const char* kErrorDomain = "AVFoundationErrorDomain";
  static constexpr int64_t kDeviceNotAvailableError = -11814;
  static constexpr int64_t kApplicationIsNotAuthorizedError = -11852;

  static std::shared_ptr<CaptureDeviceInput> deviceInputWithDevice(std::shared_ptr<CaptureDevice> device,
                                                                   ErrorInfo* error = nullptr);
  explicit CaptureDeviceInput(std::shared_ptr<CaptureDevice> device) : device_(std::move(device)) {}
  const std::shared_ptr<CaptureDevice>& device() const { return device_; }

  static void setAccessGranted(bool granted);
  static void resetForTesting() { setAccessGranted(true); }

 private:
  std::shared_ptr<CaptureDevice> device_;
};

}  // namespace platform
