/*
 * Draws a session's current camera frame into the layer and maps layer points back to the sensor's
 * normalized coordinates. Both paths use videoRect for gravity and the same left-right flip about
 * the bounds' centre for mirroring.
 */
#include "platform/media/CaptureVideoPreviewLayer.h"

#include <algorithm>

#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/Image.h"
#include "platform/media/CaptureDevice.h"
#include "platform/media/CaptureSession.h"

namespace platform {

std::shared_ptr<CaptureVideoPreviewLayer> CaptureVideoPreviewLayer::layerWithSession(
    std::shared_ptr<CaptureSession> session) {
  return std::make_shared<CaptureVideoPreviewLayer>(std::move(session));
}

bool CaptureVideoPreviewLayer::isMirrored() const {
  if (!automaticMirroring_) return mirrored_;
  auto device = session_ ? session_->videoDevice() : nullptr;
  return device && device->position() == CaptureDevicePosition::Front;
}

Rect CaptureVideoPreviewLayer::videoRect() const {
  const Rect b = bounds();
  auto device = session_ ? session_->videoDevice() : nullptr;
  auto frame = device ? device->currentFrame() : nullptr;
  if (!frame || gravity_ == kGravityResize) return b;
  const Size s = frame->size();
  if (s.width <= 0 || s.height <= 0) return b;
  const double sx = b.size.width / s.width, sy = b.size.height / s.height;
  // Fit takes the smaller scale and fill the larger. With bounds 300×400 and a 640×480 frame the
  // scales are 0.469 and 0.833, so fit draws 300×225 at y offset 87.5 and fill draws 533×400 at x
  // offset −116.7.
  const double k = gravity_ == kGravityResizeAspectFill ? std::max(sx, sy) : std::min(sx, sy);
  const double w = s.width * k, h = s.height * k;
  return Rect(b.origin.x + (b.size.width - w) / 2, b.origin.y + (b.size.height - h) / 2, w, h);
}

Point CaptureVideoPreviewLayer::captureDevicePointOfInterestForPoint(Point p) const {
  const Rect b = bounds();
  if (isMirrored()) p.x = b.origin.x * 2 + b.size.width - p.x;
  const Rect r = videoRect();
  if (r.size.width <= 0 || r.size.height <= 0) return {0.5, 0.5};
  const double u = std::clamp((p.x - r.origin.x) / r.size.width, 0.0, 1.0);
  const double v = std::clamp((p.y - r.origin.y) / r.size.height, 0.0, 1.0);
  // Sensor axes are turned a quarter from the portrait preview. The top left of the video rect (u
  // 0, v 0) maps to (0, 1), and its centre to (0.5, 0.5).
  return {v, 1 - u};
}

void CaptureVideoPreviewLayer::drawInContext(GraphicsContext& context) {
  Layer::drawInContext(context);
  // While the session is stopped, nothing is drawn beyond the plain layer.
  auto device = session_ && session_->isRunning() ? session_->videoDevice() : nullptr;
  auto frame = device ? device->currentFrame() : nullptr;
  if (!frame) return;
  const Rect b = bounds();
  context.saveGState();
  // Fill gravity can overflow the bounds, hence the clip.
  context.clipToRect(b);
  if (isMirrored()) {
    context.translateCTM(b.origin.x * 2 + b.size.width, 0);
    context.scaleCTM(-1, 1);
  }
  context.drawImage(videoRect(), *frame);
  context.restoreGState();
}

}  // namespace platform
