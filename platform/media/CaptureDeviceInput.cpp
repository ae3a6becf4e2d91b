/*
 * Builds a camera input for a session, refusing with an error when the device is null or when the
 * process-wide access flag is off. The device check comes first, so a null device reports
 * not-available even while access is denied.
 */
#include "platform/media/CaptureDeviceInput.h"

#include <atomic>

namespace platform {

namespace {
std::atomic<bool> gAccessGranted{true};
}

void CaptureDeviceInput::setAccessGranted(bool granted) { gAccessGranted = granted; }

std::shared_ptr<CaptureDeviceInput> CaptureDeviceInput::deviceInputWithDevice(std::shared_ptr<CaptureDevice> device,
                                                                            ErrorInfo* error) {
  if (!device) {
    if (error) *error = ErrorInfo{kErrorDomain, kDeviceNotAvailableError, "Cannot use camera"};
    return nullptr;
  }
  if (!gAccessGranted) {
    if (error) *error = ErrorInfo{kErrorDomain, kApplicationIsNotAuthorizedError, "Not authorized to use the camera"};
    return nullptr;
  }
  return std::make_shared<CaptureDeviceInput>(std::move(device));
}

}  // namespace platform
