#pragma once
// Takes still pictures as JPEG. A still is taken from the camera's current frame, mirrored left to
// right when the connection mirrors, and carries the connection's orientation as EXIF (portrait
// 6, upside down 8, landscape right 1, landscape left 3: the sensor lies in landscape right). The
// completion runs on a worker thread, never on the caller's.

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/foundation/Data.h"
#include "platform/foundation/Value.h"
#include "platform/ui/ErrorInfo.h"

namespace platform {

class CaptureConnection;
class CaptureSession;

// What a still capture delivers: the encoded picture.
class SampleBuffer {
 public:
  explicit SampleBuffer(Data jpeg) : data_(std::move(jpeg)) {}
  const Data& data() const { return data_; }

 private:
  Data data_;
};

class CaptureStillImageOutput : public std::enable_shared_from_this<CaptureStillImageOutput> {
 public:
  static constexpr const char* kVideoCodecKey = "AVVideoCodecKey";
  static constexpr const char* kVideoCodecJPEG = "jpeg";
  static constexpr double kJpegQuality = 0.9;

  using CompletionHandler = std::function<void(std::shared_ptr<SampleBuffer>, const ErrorInfo*)>;

  static std::shared_ptr<CaptureStillImageOutput> create() { return std::make_shared<CaptureStillImageOutput>(); }

  const Value& outputSettings() const { return settings_; }
  void setOutputSettings(Value settings) { settings_ = std::move(settings); }

  // One video connection while the output is in a session with a camera.
  std::vector<std::shared_ptr<CaptureConnection>> connections() const;
  std::shared_ptr<CaptureConnection> connectionWithMediaType(const std::string& mediaType) const;

  // Fails (in the completion) when the connection is not this output's or its session is not
  // running.
  void captureStillImageAsynchronouslyFromConnection(const std::shared_ptr<CaptureConnection>& connection,
                                                     CompletionHandler completion);
  static Data jpegStillImageNSDataRepresentation(const SampleBuffer& buffer) { return buffer.data(); }

  // EXIF orientation of a still taken in a capture orientation.
  static int exifOrientation(int32_t videoOrientation);

 private:
  friend class CaptureSession;
  void attach(const std::shared_ptr<CaptureSession>& session);

  mutable std::mutex mutex_;
  Value settings_;
  std::weak_ptr<CaptureSession> session_;
  std::shared_ptr<CaptureConnection> connection_;
};

}  // namespace platform
