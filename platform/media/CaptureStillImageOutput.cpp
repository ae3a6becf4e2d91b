/*
 * Turns the camera's current frame into a JPEG still with an EXIF orientation, for outputs a
 * session attaches. attach keeps the one connection in step with the session's video device. A
 * capture checks under the lock that the connection is this output's and the session is alive and
 * running, then reads, mirrors and encodes the frame on a global queue. Every outcome, failures
 * included, reaches the completion through that queue.
 */
#include "platform/media/CaptureStillImageOutput.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/graphics/ExifWriter.h"
#include "platform/graphics/Image.h"
#include "platform/media/CaptureConnection.h"
#include "platform/media/CaptureDevice.h"
#include "platform/media/CaptureSession.h"

namespace platform {

namespace {

constexpr const char* kErrorDomain = "AVFoundationErrorDomain";
constexpr int64_t kSessionNotRunningError = -11803;
constexpr int64_t kNoDataCapturedError = -11805;

// Flips the upright image left to right by copying each 4-byte pixel from column x to column
// w-1-x. With w = 3, column 0 lands in column 2 and column 1 stays put.
std::shared_ptr<Image> mirrored(const Image& image) {
  const Image& up = image;
  const int w = up.pixelWidth(), h = up.pixelHeight();
  const Data& src = up.pixels();
  Data out(src.size());
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++)
      std::copy_n(&src[(static_cast<size_t>(y) * w + x) * 4], 4, &out[(static_cast<size_t>(y) * w + (w - 1 - x)) * 4]);
  return Image::imageWithPixels(w, h, std::move(out), up.scale());
}

}  // namespace

// Any value outside the four orientations falls through to 1, the same as landscape right.
int CaptureStillImageOutput::exifOrientation(int32_t videoOrientation) {
  switch (static_cast<CaptureVideoOrientation>(videoOrientation)) {
    case CaptureVideoOrientation::Portrait: return 6;
    case CaptureVideoOrientation::PortraitUpsideDown: return 8;
    case CaptureVideoOrientation::LandscapeRight: return 1;
    case CaptureVideoOrientation::LandscapeLeft: return 3;
  }
  return 1;
}

// An existing connection is re-pointed at the new device rather than replaced, so a connection a
// caller already holds still matches connection_ in a later capture. A null session, or a session
// without input, drops it.
void CaptureStillImageOutput::attach(const std::shared_ptr<CaptureSession>& session) {
  std::lock_guard lock(mutex_);
  session_ = session;
  auto device = session ? session->videoDevice() : nullptr;
  if (!device) {
    connection_.reset();
  } else if (connection_) {
    connection_->setDevice(device);
  } else {
    connection_ = std::make_shared<CaptureConnection>(device);
  }
}

std::vector<std::shared_ptr<CaptureConnection>> CaptureStillImageOutput::connections() const {
  std::lock_guard lock(mutex_);
  if (!connection_) return {};
  return {connection_};
}

std::shared_ptr<CaptureConnection> CaptureStillImageOutput::connectionWithMediaType(const std::string& mediaType) const {
  for (auto& c : connections())
    if (c->mediaType() == mediaType) return c;
  return nullptr;
}

void CaptureStillImageOutput::captureStillImageAsynchronouslyFromConnection(
    const std::shared_ptr<CaptureConnection>& connection, CompletionHandler completion) {
  std::shared_ptr<CaptureSession> session;
  bool ours;
  {
    std::lock_guard lock(mutex_);
    session = session_.lock();
    // Compares by pointer, so a connection from before the output was detached no longer counts.
    ours = connection && connection == connection_;
  }
  // Failures are dispatched too, so the completion never runs on the caller's thread.
  auto fail = [completion](int64_t code, const char* why) {
    DispatchQueue::global()->async([completion, code, why] {
      ErrorInfo error{kErrorDomain, code, why};
      if (completion) completion(nullptr, &error);
    });
  };
  if (!ours || !session) return fail(kNoDataCapturedError, "The operation could not be completed");
  if (!session->isRunning()) return fail(kSessionNotRunningError, "The capture session is not running");
  auto device = connection->device();
  // Mirroring and orientation are read now, on the caller's thread. The frame itself is read later
  // on the worker.
  const bool mirror = connection->isVideoMirrored();
  const int orientation = exifOrientation(static_cast<int32_t>(connection->videoOrientation()));
  DispatchQueue::global()->async([device, mirror, orientation, completion] {
    auto frame = device ? device->currentFrame() : nullptr;
    if (frame && mirror) frame = mirrored(*frame->uprightImage());
    auto jpeg = frame ? frame->jpegData(kJpegQuality) : std::nullopt;
    auto tagged = jpeg ? ExifWriter::jpegWithOrientation(*jpeg, orientation) : std::nullopt;
    if (!tagged) {
      ErrorInfo error{kErrorDomain, kNoDataCapturedError, "The operation could not be completed"};
      if (completion) completion(nullptr, &error);
      return;
    }
    if (completion) completion(std::make_shared<SampleBuffer>(std::move(*tagged)), nullptr);
  });
}

}  // namespace platform
