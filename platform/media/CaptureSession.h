#pragma once
// A capture session: camera inputs and still-image outputs, running or not. A runtime error is
// reported by a test or the host and posted as the phone's notification (object: the session;
// userInfo "AVCaptureSessionErrorKey": the error's description).

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"
#include "platform/ui/ErrorInfo.h"

namespace platform {

class CaptureDevice;
class CaptureDeviceInput;
class CaptureStillImageOutput;

class CaptureSession : public std::enable_shared_from_this<CaptureSession>, public ValueObject {
 public:
  static constexpr const char* kPresetPhoto = "AVCaptureSessionPresetPhoto";
  static constexpr const char* kPresetHigh = "AVCaptureSessionPresetHigh";
  static constexpr const char* kRuntimeErrorNotification = "AVCaptureSessionRuntimeErrorNotification";
  static constexpr const char* kDidStartRunningNotification = "AVCaptureSessionDidStartRunningNotification";
  static constexpr const char* kDidStopRunningNotification = "AVCaptureSessionDidStopRunningNotification";
  static constexpr const char* kErrorKey = "AVCaptureSessionErrorKey";

  static std::shared_ptr<CaptureSession> create() { return std::make_shared<CaptureSession>(); }
  std::string className() const override { return "AVCaptureSession"; }

  const std::string& sessionPreset() const { return preset_; }
  void setSessionPreset(std::string preset) { preset_ = std::move(preset); }

  // One camera at a time.
  bool canAddInput(const std::shared_ptr<CaptureDeviceInput>& input) const;
  void addInput(const std::shared_ptr<CaptureDeviceInput>& input);
  void removeInput(const std::shared_ptr<CaptureDeviceInput>& input);
  std::vector<std::shared_ptr<CaptureDeviceInput>> inputs() const;
  bool canAddOutput(const std::shared_ptr<CaptureStillImageOutput>& output) const;
  void addOutput(const std::shared_ptr<CaptureStillImageOutput>& output);
  void removeOutput(const std::shared_ptr<CaptureStillImageOutput>& output);
  std::vector<std::shared_ptr<CaptureStillImageOutput>> outputs() const;
  void beginConfiguration() {}
  void commitConfiguration() {}

  void startRunning();
  void stopRunning();
  bool isRunning() const;
  // The camera of the current input (none without input).
  std::shared_ptr<CaptureDevice> videoDevice() const;

  // A test or the host: the session failed while running (it stops).
  void reportRuntimeError(const ErrorInfo& error);

 private:
  void relink();

  mutable std::recursive_mutex mutex_;
  std::string preset_ = kPresetHigh;
  std::vector<std::shared_ptr<CaptureDeviceInput>> inputs_;
  std::vector<std::shared_ptr<CaptureStillImageOutput>> outputs_;
  bool running_ = false;
};

}  // namespace platform
