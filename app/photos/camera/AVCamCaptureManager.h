#pragma once
// AVCamCaptureManager: the camera screen's capture session: one camera input (front or back) and
// a JPEG still output, started on its own operation queue, with camera switching, flash and torch
// set-up, focus and exposure at a point, preview points turned into the camera's point of interest,
// and stills taken in the device's orientation (front-camera stills mirrored left to right).
//
// Driven from the main thread. Its delegate (held weakly) hears every callback on the main thread,
// the still's too. A start still queued when the camera is stopped is cancelled, and a start that
// lost that race stops again at once: the camera never runs behind a stopped screen.

#include <cstdint>
#include <memory>
#include <mutex>

#include "platform/ui/ErrorInfo.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/graphics/Geometry.h"
#include "platform/media/CaptureDevice.h"

namespace platform {
class CaptureDeviceInput;
class CaptureSession;
class CaptureStillImageOutput;
class CaptureVideoPreviewLayer;
class CaptureConnection;
class Image;
class OperationQueue;
}  // namespace platform

class AVCamCaptureManager;

// Every call is optional (empty by default).
class AVCamCaptureManagerDelegate {
 public:
  virtual ~AVCamCaptureManagerDelegate() = default;
  virtual void captureManagerDidFailWithError(AVCamCaptureManager& m, const platform::ErrorInfo* error) {
    (void)m, (void)error;
  }
  virtual void captureManagerWillStartRunning(AVCamCaptureManager& m) { (void)m; }
  virtual void captureManagerDidStartRunning(AVCamCaptureManager& m) { (void)m; }
  virtual void captureManagerWillStopRunning(AVCamCaptureManager& m) { (void)m; }
  virtual void captureManagerDidStopRunning(AVCamCaptureManager& m) { (void)m; }
  virtual void captureManagerWillToggleCamera(AVCamCaptureManager& m) { (void)m; }
  virtual void captureManagerDidToggleCamera(AVCamCaptureManager& m) { (void)m; }
  virtual void captureManagerStillImageCaptured(AVCamCaptureManager& m, const std::shared_ptr<platform::Image>& image) {
    (void)m, (void)image;
  }
  virtual void captureManagerCaptureStillImageFailed(AVCamCaptureManager& m, const platform::ErrorInfo* error) {
    (void)m, (void)error;
  }
  virtual void captureManagerDeviceConfigurationChanged(AVCamCaptureManager& m) { (void)m; }
  virtual void captureManagerSessionWillEnd(AVCamCaptureManager& m) { (void)m; }
  virtual void captureManagerSessionEnded(AVCamCaptureManager& m) { (void)m; }
  virtual void captureManagerDeviceSubjectAreaDidChange(AVCamCaptureManager& m) { (void)m; }
};

class AVCamCaptureManager : public std::enable_shared_from_this<AVCamCaptureManager> {
 public:
  static constexpr int32_t kPositionFront = 2;
  static constexpr int32_t kPositionBack = 1;

  // Registers for device-orientation changes, session runtime errors and subject-area changes.
  static std::shared_ptr<AVCamCaptureManager> create();
  AVCamCaptureManager();
  ~AVCamCaptureManager();

  const std::shared_ptr<platform::CaptureSession>& session() const { return session_; }
  const std::shared_ptr<platform::CaptureDeviceInput>& videoInput() const { return videoInput_; }
  const std::shared_ptr<platform::CaptureStillImageOutput>& stillImageOutput() const { return stillImageOutput_; }
  const std::shared_ptr<platform::OperationQueue>& cameraThreadQueue() const { return cameraThreadQueue_; }
  int32_t orientation() const { return orientation_; }
  void setOrientation(int32_t v) { orientation_ = v; }
  std::shared_ptr<AVCamCaptureManagerDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<AVCamCaptureManagerDelegate> d) { delegate_ = std::move(d); }

  // 2 front, anything else back. Always false (callers ignore it).
  bool setupSessionWithCameraPosition(int32_t position);
  void startRunningAsynchronously();
  void startRunning();
  void stopRunning();
  void stopRunningAsynchronously();
  void destroySession();
  void captureStillImage();
  bool canToggleCamera() const;
  bool toggleCamera();
  platform::Point captureDevicePointOfInterestForPoint(platform::Point point,
                                                       const platform::CaptureVideoPreviewLayer& layer) const;
  platform::Point convertToPointOfInterestFromViewCoordinates(platform::Point point,
                                                              const platform::CaptureVideoPreviewLayer& layer) const;
  uint32_t cameraCount() const;
  uint32_t micCount() const;
  int32_t flashMode() const;
  void setFlashMode(int32_t mode);
  void setStartMode() { delegate_.reset(); }
  void autoFocusAtPoint(platform::Point p);
  void continuousFocusAtPoint(platform::Point p);
  void exposureAtPoint(platform::Point p);
  bool hasFocus() const;
  bool hasExposure() const;
  bool hasFlash() const;
  bool hasFrontCamrea() const;
  static std::shared_ptr<platform::CaptureDevice> cameraWithPosition(platform::CaptureDevicePosition position);
  static std::shared_ptr<platform::CaptureDevice> frontFacingCamera();
  static std::shared_ptr<platform::CaptureDevice> backFacingCamera();
  static std::shared_ptr<platform::CaptureDevice> audioDevice();
  // The picture mirrored left to right, upright.
  static std::shared_ptr<platform::Image> getFlippedFrame(const platform::Image& image);

  void deviceOrientationDidChange();
  void cameraSessionRuntimeError();
  void deviceSubjectAreaDidChange();

 private:
  void observe();
  std::shared_ptr<platform::CaptureDevice> currentDevice() const;
  std::shared_ptr<platform::CaptureConnection> videoConnection() const;
  void focusAtPoint(platform::Point p, platform::CaptureFocusMode mode);
  // Runs on the main queue when this manager is still alive.
  void onMain(std::function<void(AVCamCaptureManager&)> task);

  std::shared_ptr<platform::CaptureSession> session_;
  int32_t orientation_ = 1;
  std::weak_ptr<AVCamCaptureManagerDelegate> delegate_;
  std::shared_ptr<platform::CaptureDeviceInput> videoInput_;
  std::shared_ptr<platform::CaptureStillImageOutput> stillImageOutput_;
  std::shared_ptr<platform::OperationQueue> cameraThreadQueue_;
  // Starts and stops: a stop makes every start begun before it void.
  std::shared_ptr<std::mutex> runLock_ = std::make_shared<std::mutex>();
  std::shared_ptr<uint64_t> runGeneration_ = std::make_shared<uint64_t>(0);
  platform::NotificationCenter::ObserverToken orientationObserver_;
  platform::NotificationCenter::ObserverToken runtimeErrorObserver_;
  platform::NotificationCenter::ObserverToken subjectAreaObserver_;
};
