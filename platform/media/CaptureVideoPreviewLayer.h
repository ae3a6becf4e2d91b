#pragma once
// Shows what a session's camera sees: a layer of its own (it can take sublayers and be added to a
// view's layer) that draws the camera's current frame by its video gravity (fit, fill or stretch),
// mirrored left to right when asked or, by default, for the front camera.

#include <memory>
#include <string>

#include "platform/ui/Layer.h"

namespace platform {

class CaptureSession;

class CaptureVideoPreviewLayer : public Layer {
 public:
  static constexpr const char* kGravityResizeAspect = "AVLayerVideoGravityResizeAspect";
  static constexpr const char* kGravityResizeAspectFill = "AVLayerVideoGravityResizeAspectFill";
  static constexpr const char* kGravityResize = "AVLayerVideoGravityResize";

  static std::shared_ptr<CaptureVideoPreviewLayer> layerWithSession(std::shared_ptr<CaptureSession> session);
  explicit CaptureVideoPreviewLayer(std::shared_ptr<CaptureSession> session) : session_(std::move(session)) {}

  const std::shared_ptr<CaptureSession>& session() const { return session_; }
  const std::string& videoGravity() const { return gravity_; }
  void setVideoGravity(std::string gravity) { gravity_ = std::move(gravity); }
  bool isMirroringSupported() const { return true; }
  bool automaticallyAdjustsMirroring() const { return automaticMirroring_; }
  void setAutomaticallyAdjustsMirroring(bool on) { automaticMirroring_ = on; }
  bool isMirrored() const;
  // Setting the mirroring switches off the automatic adjustment.
  void setMirrored(bool mirrored) { automaticMirroring_ = false, mirrored_ = mirrored; }

  // Where the frame is drawn in the layer's bounds for the current gravity.
  Rect videoRect() const;

  // Whether the layer converts preview points itself (a test may switch it off to exercise a
  // caller's own conversion).
  bool answersCaptureDevicePointOfInterestForPoint() const { return answersConversion_; }
  void setAnswersCaptureDevicePointOfInterestForPoint(bool answers) { answersConversion_ = answers; }
  // The camera's point of interest (0..1 on both axes, (0, 0) the sensor's top left in landscape
  // right) of a point of the layer, for a portrait preview: gravity and mirroring undone.
  Point captureDevicePointOfInterestForPoint(Point p) const;

  void drawInContext(GraphicsContext& context) override;

 private:
  std::shared_ptr<CaptureSession> session_;
  std::string gravity_ = kGravityResizeAspect;
  bool automaticMirroring_ = true;
  bool mirrored_ = false;
  bool answersConversion_ = true;
};

}  // namespace platform
