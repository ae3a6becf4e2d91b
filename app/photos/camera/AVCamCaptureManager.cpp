/*
 * Wraps one camera capture session for a camera screen and reports every event to a delegate.
 * setupSessionWithCameraPosition builds the session, its still-image output and the worker queue.
 * Starts and stops go either straight through or through that queue, and a shared generation
 * counter, guarded by a shared lock, voids a queued start once a later stop is asked. Still
 * captures, device notifications and queued work come back to the delegate on the main thread
 * through weak references, so a freed manager hears nothing. The manager also converts view taps
 * into the camera's 0–1 point of interest and applies focus, exposure and flash settings to the
 * current device.
 */
#include "app/photos/camera/AVCamCaptureManager.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Operation.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/Image.h"
#include "platform/media/CaptureConnection.h"
#include "platform/media/CaptureDeviceInput.h"
#include "platform/media/CaptureSession.h"
#include "platform/media/CaptureStillImageOutput.h"
#include "platform/media/CaptureVideoPreviewLayer.h"
#include "platform/ui/UIDevice.h"

using platform::CaptureDevice;
using platform::CaptureDevicePosition;
using platform::Point;

std::shared_ptr<AVCamCaptureManager> AVCamCaptureManager::create() {
  // observe needs shared_from_this, which is not usable inside the constructor. Managers must
  // therefore be made through create.
  auto manager = std::make_shared<AVCamCaptureManager>();
  manager->observe();
  return manager;
}

AVCamCaptureManager::AVCamCaptureManager() = default;

AVCamCaptureManager::~AVCamCaptureManager() {
  // Orientation reports are ended only if observe began them, which keeps the begin/end calls
  // paired.
  if (orientationObserver_) platform::UIDevice::currentDevice()->endGeneratingDeviceOrientationNotifications();
  orientationObserver_.reset();
  runtimeErrorObserver_.reset();
  subjectAreaObserver_.reset();
  if (cameraThreadQueue_) cameraThreadQueue_->cancelAllOperations();
  {
    std::lock_guard lock(*runLock_);
    // Bumping the generation under the lock makes any start still queued on the worker return
    // without touching the session.
    ++*runGeneration_;
    if (session_) {
      session_->stopRunning();
      if (videoInput_) session_->removeInput(videoInput_);
      if (stillImageOutput_) session_->removeOutput(stillImageOutput_);
    }
  }
  cameraThreadQueue_.reset();
}

void AVCamCaptureManager::observe() {
  auto& center = platform::NotificationCenter::defaultCenter();
  std::weak_ptr<AVCamCaptureManager> weak = shared_from_this();
  // The device reports its turns while a camera manager lives.
  platform::UIDevice::currentDevice()->beginGeneratingDeviceOrientationNotifications();
  orientationObserver_ = center.addObserverForName(platform::UIDevice::kOrientationDidChangeNotification,
                                                   platform::Value(), [weak](const platform::Notification&) {
                                                     if (auto self = weak.lock()) self->deviceOrientationDidChange();
                                                   });
  runtimeErrorObserver_ = center.addObserverForName(platform::CaptureSession::kRuntimeErrorNotification,
                                                    platform::Value(), [weak](const platform::Notification&) {
                                                      if (auto self = weak.lock()) self->cameraSessionRuntimeError();
                                                    });
  subjectAreaObserver_ = center.addObserverForName(CaptureDevice::kSubjectAreaDidChangeNotification, platform::Value(),
                                                   [weak](const platform::Notification&) {
                                                     if (auto self = weak.lock()) self->deviceSubjectAreaDidChange();
                                                   });
}

void AVCamCaptureManager::onMain(std::function<void(AVCamCaptureManager&)> task) {
  std::weak_ptr<AVCamCaptureManager> weak = shared_from_this();
  platform::DispatchQueue::main()->async([weak, task = std::move(task)] {
    if (auto self = weak.lock()) task(*self);
  });
}

bool AVCamCaptureManager::setupSessionWithCameraPosition(int32_t position) {
  auto device = position == kPositionFront ? frontFacingCamera() : backFacingCamera();
  if (!device) return false;
  // Each setting takes its own configuration lock. When a lock fails, that setting is skipped and
  // setup still goes on.
  if (device->hasFlash() && device->lockForConfiguration()) {
    if (device->isFlashModeSupported(platform::CaptureFlashMode::Auto)) device->setFlashMode(platform::CaptureFlashMode::Auto);
    device->unlockForConfiguration();
  }
  if (device->hasTorch() && device->lockForConfiguration()) {
    if (device->isTorchModeSupported(platform::CaptureTorchMode::Auto)) device->setTorchMode(platform::CaptureTorchMode::Off);
    device->unlockForConfiguration();
  }
  if (device->lockForConfiguration()) {
    // Monitoring the subject area is what makes kSubjectAreaDidChangeNotification arrive at
    // deviceSubjectAreaDidChange.
    device->setSubjectAreaChangeMonitoringEnabled(true);
    device->unlockForConfiguration();
  }
  auto input = platform::CaptureDeviceInput::deviceInputWithDevice(device);
  if (!input) return false;
  auto output = platform::CaptureStillImageOutput::create();
  platform::Value settings = platform::Value::emptyDictionary();
  settings.set(platform::CaptureStillImageOutput::kVideoCodecKey, platform::CaptureStillImageOutput::kVideoCodecJPEG);
  output->setOutputSettings(settings);
  auto session = platform::CaptureSession::create();
  // An input or output the session refuses is left out silently. The manager keeps both anyway,
  // and later calls use them.
  if (session->canAddInput(input)) session->addInput(input);
  if (session->canAddOutput(output)) session->addOutput(output);
  // Stills reach the manager as the sensor sees them; the front camera's are mirrored here.
  for (const auto& c : output->connections()) c->setVideoMirrored(false);
  stillImageOutput_ = output;
  videoInput_ = input;
  session_ = session;
  cameraThreadQueue_ = platform::OperationQueue::create("AVCamCaptureManager");
  return false;
}

void AVCamCaptureManager::startRunningAsynchronously() {
  // The will-start call is made even when there is no session or queue, and then no did-start call
  // follows.
  if (auto d = delegate()) d->captureManagerWillStartRunning(*this);
  if (!session_ || !cameraThreadQueue_) return;
  uint64_t generation;
  {
    std::lock_guard lock(*runLock_);
    // Example: the start snapshots generation 3. If a stop bumps it to 4 before the queued block
    // runs, the block sees 4 ≠ 3 and returns, so the delegate hears no did-start.
    generation = *runGeneration_;
  }
  auto session = session_;
  // The block captures copies of the lock and counter pointers rather than the manager, so it can
  // still check them after the manager is gone.
  auto runLock = runLock_;
  auto runGeneration = runGeneration_;
  std::weak_ptr<AVCamCaptureManager> weak = shared_from_this();
  cameraThreadQueue_->addOperationWithBlock([=] {
    {
      // A stop since this start was asked makes it void.
      std::lock_guard lock(*runLock);
      if (*runGeneration != generation) return;
      session->setSessionPreset(platform::CaptureSession::kPresetPhoto);
      // Starting under the lock means a stop cannot slip in between the generation check and
      // startRunning.
      session->startRunning();
    }
    platform::DispatchQueue::main()->async([weak] {
      auto self = weak.lock();
      if (!self) return;
      if (auto d = self->delegate()) d->captureManagerDidStartRunning(*self);
    });
  });
}

void AVCamCaptureManager::startRunning() {
  if (auto d = delegate()) d->captureManagerWillStartRunning(*this);
  if (session_) {
    session_->setSessionPreset(platform::CaptureSession::kPresetPhoto);
    session_->startRunning();
  }
  if (auto d = delegate()) d->captureManagerDidStartRunning(*this);
}

void AVCamCaptureManager::stopRunning() {
  if (auto d = delegate()) d->captureManagerWillStopRunning(*this);
  // Queued starts that have not begun are cancelled. One already running is voided by the
  // generation bump, and its start is stopped here because this stop waits for the lock.
  if (cameraThreadQueue_) cameraThreadQueue_->cancelAllOperations();
  {
    std::lock_guard lock(*runLock_);
    ++*runGeneration_;
    if (session_) session_->stopRunning();
  }
  if (auto d = delegate()) d->captureManagerDidStopRunning(*this);
}

void AVCamCaptureManager::stopRunningAsynchronously() {
  if (auto d = delegate()) d->captureManagerWillStopRunning(*this);
  if (!session_ || !cameraThreadQueue_) return;
  {
    std::lock_guard lock(*runLock_);
    // The bump happens now rather than in the queued block, so a start queued before this stop
    // becomes void even though the stop itself runs later.
    ++*runGeneration_;
  }
  auto session = session_;
  auto runLock = runLock_;
  std::weak_ptr<AVCamCaptureManager> weak = shared_from_this();
  cameraThreadQueue_->addOperationWithBlock([=] {
    {
      std::lock_guard lock(*runLock);
      session->stopRunning();
    }
    platform::DispatchQueue::main()->async([weak] {
      auto self = weak.lock();
      if (!self) return;
      if (auto d = self->delegate()) d->captureManagerDidStopRunning(*self);
    });
  });
}

void AVCamCaptureManager::destroySession() {
  if (auto d = delegate()) d->captureManagerSessionWillEnd(*this);
  // The input and output are detached but session_ is kept, so currentDevice still answers from
  // videoInput_.
  if (session_) {
    if (videoInput_) session_->removeInput(videoInput_);
    if (stillImageOutput_) session_->removeOutput(stillImageOutput_);
  }
  if (auto d = delegate()) d->captureManagerSessionEnded(*this);
}

std::shared_ptr<CaptureDevice> AVCamCaptureManager::currentDevice() const {
  return videoInput_ ? videoInput_->device() : nullptr;
}

std::shared_ptr<platform::CaptureConnection> AVCamCaptureManager::videoConnection() const {
  if (!stillImageOutput_) return nullptr;
  for (const auto& c : stillImageOutput_->connections()) {
    // The first connection carrying video is the one used for stills.
    if (c && c->mediaType() == CaptureDevice::kMediaTypeVideo) return c;
  }
  return nullptr;
}

void AVCamCaptureManager::captureStillImage() {
  auto connection = videoConnection();
  if (connection && connection->isVideoOrientationSupported()) {
    // orientation_ holds 1–4 as set in deviceOrientationDidChange and is cast straight to the
    // capture orientation.
    connection->setVideoOrientation(static_cast<platform::CaptureVideoOrientation>(orientation_));
  }
  if (!stillImageOutput_) {
    // No camera: the still fails as the platform would report it, so that the screen recovers.
    platform::ErrorInfo error{platform::CaptureDeviceInput::kErrorDomain,
                              platform::CaptureDeviceInput::kDeviceNotAvailableError, "no camera"};
    onMain([error](AVCamCaptureManager& self) {
      if (auto d = self.delegate()) d->captureManagerCaptureStillImageFailed(self, &error);
    });
    return;
  }
  const bool front = currentDevice() && currentDevice()->position() == CaptureDevicePosition::Front;
  std::weak_ptr<AVCamCaptureManager> weak = shared_from_this();
  stillImageOutput_->captureStillImageAsynchronouslyFromConnection(
      connection, [weak, front](std::shared_ptr<platform::SampleBuffer> buffer, const platform::ErrorInfo* error) {
        std::optional<platform::ErrorInfo> failure;
        std::shared_ptr<platform::Image> image;
        if (error || !buffer) {
          // A missing buffer with no error still counts as a failure. Since hadError is false, the
          // delegate then gets a null error pointer.
          failure = error ? *error : platform::ErrorInfo{};
        } else {
          image = platform::Image::imageWithData(platform::CaptureStillImageOutput::jpegStillImageNSDataRepresentation(*buffer));
          // Front-camera stills are mirrored horizontally here. If that drawing fails, image
          // becomes null and the still is reported as not decoded.
          if (image && front) image = getFlippedFrame(*image);
          if (!image) failure = platform::ErrorInfo{platform::CaptureDeviceInput::kErrorDomain, -1, "still not decoded"};
        }
        if (image) TWYN_LOG_DEBUG("img size:{}x{}", image->size().width, image->size().height);
        // The screen hears the still on the main thread.
        platform::DispatchQueue::main()->async([weak, image, failure, hadError = error != nullptr] {
          auto self = weak.lock();
          if (!self) return;
          auto d = self->delegate();
          if (!d) return;
          if (image) {
            d->captureManagerStillImageCaptured(*self, image);
          } else {
            d->captureManagerCaptureStillImageFailed(*self, hadError ? &*failure : nullptr);
          }
        });
      });
}

bool AVCamCaptureManager::canToggleCamera() const { return cameraCount() > 1; }

bool AVCamCaptureManager::toggleCamera() {
  // Toggling needs at least two video devices and a current device that faces front or back. Any
  // other position returns false.
  if (cameraCount() < 2) return false;
  auto device = currentDevice();
  if (!device) return false;
  std::shared_ptr<CaptureDevice> next;
  if (device->position() == CaptureDevicePosition::Front) {
    next = backFacingCamera();
  } else if (device->position() == CaptureDevicePosition::Back) {
    next = frontFacingCamera();
  } else {
    return false;
  }
  platform::ErrorInfo error;
  auto input = next ? platform::CaptureDeviceInput::deviceInputWithDevice(next, &error) : nullptr;
  if (!input) {
    // A failed input is reported only when a target camera exists. A missing front or back camera
    // just returns false.
    if (auto d = delegate(); d && next) d->captureManagerDidFailWithError(*this, &error);
    return false;
  }
  if (auto d = delegate()) d->captureManagerWillToggleCamera(*this);
  // The session is stopped synchronously so the input swap happens on a stopped session, and it is
  // restarted through the queue afterwards.
  stopRunning();
  session_->beginConfiguration();
  session_->removeInput(videoInput_);
  if (session_->canAddInput(input)) {
    session_->addInput(input);
    if (auto connection = videoConnection(); connection && connection->isVideoMirroringSupported()) {
      connection->setVideoMirrored(false);
    }
    videoInput_ = input;
  } else {
    // If the new input is refused, the old one goes back in so the session keeps a camera. The
    // method still reports the toggle and returns true.
    session_->addInput(videoInput_);
  }
  session_->commitConfiguration();
  startRunningAsynchronously();
  if (auto d = delegate()) d->captureManagerDidToggleCamera(*this);
  return true;
}

Point AVCamCaptureManager::captureDevicePointOfInterestForPoint(Point point,
                                                                const platform::CaptureVideoPreviewLayer& layer) const {
  // The layer's own conversion is preferred, and the manual one below is used only when the layer
  // cannot answer.
  if (layer.answersCaptureDevicePointOfInterestForPoint()) return layer.captureDevicePointOfInterestForPoint(point);
  return convertToPointOfInterestFromViewCoordinates(point, layer);
}

Point AVCamCaptureManager::convertToPointOfInterestFromViewCoordinates(
    Point point, const platform::CaptureVideoPreviewLayer& layer) const {
  // The centre (0.5, 0.5) is what any case the code cannot map returns: a zero-size layer or
  // aperture, no video device, a tap on a letterbox bar, or an unknown gravity.
  Point poi{0.5, 0.5};
  const double W = layer.frame().size.width, H = layer.frame().size.height;
  double x = point.x, y = point.y;
  if (layer.isMirrored()) x = W - x;
  const std::string& gravity = layer.videoGravity();
  if (gravity == platform::CaptureVideoPreviewLayer::kGravityResize) {
    // Axes swap because the sensor frame is landscape. Example: in a 320 × 480 layer, a tap at
    // (80, 120) gives (0.25, 0.75).
    if (W > 0 && H > 0) poi = Point{y / H, 1 - x / W};
    return poi;
  }
  auto device = currentDevice();
  if (!device || !device->hasMediaType(CaptureDevice::kMediaTypeVideo) || !(W > 0 && H > 0)) return poi;
  // The clean aperture: the camera's frame as the sensor gives it (landscape).
  double aw = CaptureDevice::kGeneratedFrameWidth, ah = CaptureDevice::kGeneratedFrameHeight;
  if (auto frame = device->currentFrame()) {
    aw = frame->pixelWidth();
    ah = frame->pixelHeight();
  }
  if (!(aw > 0 && ah > 0)) return poi;
  const double viewRatio = W / H, apertureRatio = ah / aw;
  if (gravity == platform::CaptureVideoPreviewLayer::kGravityResizeAspect) {
    if (viewRatio > apertureRatio) {
      // The video is narrower than the layer, with side bars of width bar. Example: W 320, H 480,
      // ratio 0.5625 gives x2 = 270 and bar = 25, so a tap at (160, 240) maps to (0.5, 0.5).
      const double x2 = H * apertureRatio, bar = (W - x2) / 2;
      if (bar <= x && x <= bar + x2) poi = Point{y / H, 1 - (x - bar) / x2};
    } else {
      const double y2 = W / apertureRatio, bar = (H - y2) / 2;
      if (bar <= y && y <= bar + y2) poi = Point{(y - bar) / y2, 1 - x / W};
    }
  } else if (gravity == platform::CaptureVideoPreviewLayer::kGravityResizeAspectFill) {
    if (viewRatio > apertureRatio) {
      // The video overflows the layer, so half the overflow (y2 − H) / 2 is added back before
      // dividing by the full scaled length.
      const double y2 = aw * (W / ah);
      poi = Point{(y + (y2 - H) / 2) / y2, (W - x) / W};
    } else {
      const double x2 = ah * (H / aw);
      poi = Point{y / H, 1 - (x + (x2 - W) / 2) / x2};
    }
  }
  return poi;
}

uint32_t AVCamCaptureManager::cameraCount() const {
  return static_cast<uint32_t>(CaptureDevice::devicesWithMediaType(CaptureDevice::kMediaTypeVideo).size());
}

uint32_t AVCamCaptureManager::micCount() const {
  return static_cast<uint32_t>(CaptureDevice::devicesWithMediaType(CaptureDevice::kMediaTypeAudio).size());
}

int32_t AVCamCaptureManager::flashMode() const {
  auto device = currentDevice();
  // Without a device, the flash mode reads as 0.
  return device ? static_cast<int32_t>(device->flashMode()) : 0;
}

void AVCamCaptureManager::setFlashMode(int32_t mode) {
  auto device = currentDevice();
  const auto m = static_cast<platform::CaptureFlashMode>(mode);
  // An unsupported mode or the mode already set leaves the device untouched.
  if (!device || !device->isFlashModeSupported(m) || device->flashMode() == m) return;
  if (device->lockForConfiguration()) {
    device->setFlashMode(m);
    device->unlockForConfiguration();
  }
}

void AVCamCaptureManager::focusAtPoint(Point p, platform::CaptureFocusMode mode) {
  auto device = currentDevice();
  if (!device || !device->isFocusPointOfInterestSupported() || !device->isFocusModeSupported(mode)) return;
  platform::ErrorInfo error;
  if (device->lockForConfiguration(&error)) {
    device->setFocusPointOfInterest(p);
    device->setFocusMode(mode);
    device->unlockForConfiguration();
  } else if (auto d = delegate()) {
    d->captureManagerDidFailWithError(*this, &error);
  }
}

void AVCamCaptureManager::autoFocusAtPoint(Point p) { focusAtPoint(p, platform::CaptureFocusMode::AutoFocus); }

void AVCamCaptureManager::continuousFocusAtPoint(Point p) {
  focusAtPoint(p, platform::CaptureFocusMode::ContinuousAutoFocus);
}

void AVCamCaptureManager::exposureAtPoint(Point p) {
  auto device = currentDevice();
  const auto mode = platform::CaptureExposureMode::ContinuousAutoExposure;
  if (!device || !device->isExposurePointOfInterestSupported() || !device->isExposureModeSupported(mode)) return;
  if (device->lockForConfiguration()) {
    device->setExposurePointOfInterest(p);
    device->setExposureMode(mode);
    device->unlockForConfiguration();
  }
}

bool AVCamCaptureManager::hasFocus() const {
  auto device = currentDevice();
  if (!device) return false;
  TWYN_LOG_DEBUG("device:{}", device->localizedName());
  // Focus counts as available if any one of the three focus modes is supported. hasExposure checks
  // its three exposure modes in the same way.
  return device->isFocusModeSupported(platform::CaptureFocusMode::Locked) ||
         device->isFocusModeSupported(platform::CaptureFocusMode::AutoFocus) ||
         device->isFocusModeSupported(platform::CaptureFocusMode::ContinuousAutoFocus);
}

bool AVCamCaptureManager::hasExposure() const {
  auto device = currentDevice();
  if (!device) return false;
  return device->isExposureModeSupported(platform::CaptureExposureMode::Locked) ||
         device->isExposureModeSupported(platform::CaptureExposureMode::AutoExpose) ||
         device->isExposureModeSupported(platform::CaptureExposureMode::ContinuousAutoExposure);
}

bool AVCamCaptureManager::hasFlash() const {
  auto device = currentDevice();
  if (!device) return false;
  TWYN_LOG_DEBUG("device:{}", device->localizedName());
  return device->hasFlash();
}

bool AVCamCaptureManager::hasFrontCamrea() const { return frontFacingCamera() != nullptr; }

std::shared_ptr<CaptureDevice> AVCamCaptureManager::cameraWithPosition(CaptureDevicePosition position) {
  for (const auto& d : CaptureDevice::devicesWithMediaType(CaptureDevice::kMediaTypeVideo)) {
    // The first video device at that position wins.
    if (d->position() == position) return d;
  }
  return nullptr;
}

std::shared_ptr<CaptureDevice> AVCamCaptureManager::frontFacingCamera() {
  return cameraWithPosition(CaptureDevicePosition::Front);
}

std::shared_ptr<CaptureDevice> AVCamCaptureManager::backFacingCamera() {
  return cameraWithPosition(CaptureDevicePosition::Back);
}

std::shared_ptr<CaptureDevice> AVCamCaptureManager::audioDevice() {
  auto devices = CaptureDevice::devicesWithMediaType(CaptureDevice::kMediaTypeAudio);
  return devices.empty() ? nullptr : devices.front();
}

std::shared_ptr<platform::Image> AVCamCaptureManager::getFlippedFrame(const platform::Image& image) {
  const platform::Size size = image.size();
  auto context = platform::GraphicsContext::createImageContext(size, false, 1);
  if (!context) return nullptr;
  // Moving the origin to the right edge and scaling x by -1 mirrors the drawing left to right at
  // scale 1. A null result means the context could not be made.
  context->translateCTM(size.width, 0);
  context->scaleCTM(-1, 1);
  image.drawInRect(*context, platform::Rect(0, 0, size.width, size.height));
  return context->takeImage();
}

void AVCamCaptureManager::deviceOrientationDidChange() {
  switch (platform::UIDevice::currentDevice()->orientation()) {
    case platform::DeviceOrientation::Portrait:
      orientation_ = 1;
      break;
    case platform::DeviceOrientation::PortraitUpsideDown:
      orientation_ = 2;
      break;
    case platform::DeviceOrientation::LandscapeLeft:
      orientation_ = 3;
      break;
    case platform::DeviceOrientation::LandscapeRight:
      orientation_ = 4;
      break;
    // Face-up, face-down and unknown orientations keep the previous value, so stills use the last
    // upright or landscape turn.
    default:
      break;
  }
}

void AVCamCaptureManager::cameraSessionRuntimeError() {
  // Runtime errors reach the delegate with no error details.
  if (auto d = delegate()) d->captureManagerDidFailWithError(*this, nullptr);
}

void AVCamCaptureManager::deviceSubjectAreaDidChange() {
  if (auto d = delegate()) d->captureManagerDeviceSubjectAreaDidChange(*this);
}
