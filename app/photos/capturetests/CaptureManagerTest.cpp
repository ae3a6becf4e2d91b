// The camera's capture manager on the platform's capture stand-in: points of interest, the
// orientation stills are taken in, mirrored front stills, switching, focus and flash locks, and
// starts that a stop overtakes.

#include <gtest/gtest.h>

#include "app/photos/camera/AVCamCaptureManager.h"
#include "app/photos/capturetests/CaptureTestSupport.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/RunLoop.h"
#include "platform/media/CaptureDeviceInput.h"
#include "platform/media/CaptureSession.h"
#include "platform/media/CaptureVideoPreviewLayer.h"
#include "platform/ui/UIDevice.h"

namespace {

using platform::CaptureDevice;
using platform::CaptureDevicePosition;
using platform::Point;

class CaptureLog : public AVCamCaptureManagerDelegate {
 public:
  void captureManagerDidFailWithError(AVCamCaptureManager&, const platform::ErrorInfo* e) override {
    add(e ? "fail:" + e->localizedDescription : "fail");
  }
  void captureManagerWillStartRunning(AVCamCaptureManager&) override { add("willStart"); }
  void captureManagerDidStartRunning(AVCamCaptureManager&) override { add("didStart"); }
  void captureManagerWillStopRunning(AVCamCaptureManager&) override { add("willStop"); }
  void captureManagerDidStopRunning(AVCamCaptureManager&) override { add("didStop"); }
  void captureManagerWillToggleCamera(AVCamCaptureManager&) override { add("willToggle"); }
  void captureManagerDidToggleCamera(AVCamCaptureManager&) override { add("didToggle"); }
  void captureManagerStillImageCaptured(AVCamCaptureManager&, const std::shared_ptr<platform::Image>& i) override {
    onMain = onMain && platform::RunLoop::current() == platform::RunLoop::main();
    still = i;
    add("still");
  }
  void captureManagerCaptureStillImageFailed(AVCamCaptureManager&, const platform::ErrorInfo*) override {
    add("stillFailed");
  }
  void add(std::string e) { events.push_back(std::move(e)); }
  std::vector<std::string> events;
  std::shared_ptr<platform::Image> still;
  bool onMain = true;
};

class CaptureManagerTest : public ::testing::Test {
 protected:
  std::shared_ptr<AVCamCaptureManager> make(int32_t position) {
    auto m = AVCamCaptureManager::create();
    m->setDelegate(log);
    m->setupSessionWithCameraPosition(position);
    return m;
  }
  bool pump(const std::function<bool()>& done) {
    return platform::RunLoop::main()->runUntil(done, std::chrono::seconds(15));
  }
  std::shared_ptr<platform::Image> shoot(AVCamCaptureManager& m) {
    log->still.reset();
    m.captureStillImage();
    EXPECT_TRUE(pump([&] { return log->still != nullptr; }));
    return log->still;
  }
  std::shared_ptr<CaptureLog> log = std::make_shared<CaptureLog>();
};

TEST_F(CaptureManagerTest, PointsOfInterestByGravityAndMirroring) {
  auto m = make(AVCamCaptureManager::kPositionBack);
  struct Case {
    const char* gravity;
    double w, h;
    bool mirrored;
    Point tap, expected;
  };
  using L = platform::CaptureVideoPreviewLayer;
  // The back camera's frames are 640 × 480 (aperture ratio 0.75).
  const std::vector<Case> cases{
      {L::kGravityResize, 320, 427, false, {0, 0}, {0, 1}},
      {L::kGravityResize, 320, 427, true, {0, 0}, {0, 0}},
      {L::kGravityResize, 320, 400, false, {160, 100}, {0.25, 0.5}},
      {L::kGravityResizeAspectFill, 320, 427, false, {160, 213.5}, {0.5, 0.5}},
      {L::kGravityResizeAspectFill, 400, 400, false, {100, 0}, {0.125, 0.75}},
      {L::kGravityResizeAspectFill, 400, 400, true, {300, 0}, {0.125, 0.75}},
      {L::kGravityResizeAspect, 400, 400, false, {10, 200}, {0.5, 0.5}},  // in the bar
      {L::kGravityResizeAspect, 400, 400, false, {50, 100}, {0.25, 1}},
      {L::kGravityResizeAspect, 300, 600, false, {150, 300}, {0.5, 0.5}},
      {L::kGravityResizeAspect, 300, 600, false, {0, 50}, {0.5, 0.5}},  // above the picture
      {L::kGravityResizeAspect, 300, 600, false, {0, 300}, {0.5, 1}},
      {"other", 320, 427, false, {0, 0}, {0.5, 0.5}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.gravity) + " " + std::to_string(c.w) + "x" + std::to_string(c.h) +
                 (c.mirrored ? " mirrored" : ""));
    auto layer = L::layerWithSession(m->session());
    layer->setFrame(platform::Rect(0, 0, c.w, c.h));
    layer->setVideoGravity(c.gravity);
    layer->setMirrored(c.mirrored);
    layer->setAnswersCaptureDevicePointOfInterestForPoint(false);
    const Point got = m->captureDevicePointOfInterestForPoint(c.tap, *layer);
    EXPECT_NEAR(got.x, c.expected.x, 1e-3);
    EXPECT_NEAR(got.y, c.expected.y, 1e-3);
  }
}

// The order of this table matters: FaceUp, Unknown and FaceDown each sit right after the turn that
// expects the same capture value, so moving one of them changes what is being checked.
TEST_F(CaptureManagerTest, StillsFollowTheDeviceOrientationAndFrontStillsAreMirroredUpright) {
  auto device = platform::UIDevice::currentDevice();
  auto m = make(AVCamCaptureManager::kPositionBack);
  struct Turn {
    platform::DeviceOrientation device;
    int32_t capture;
  };
  using O = platform::DeviceOrientation;
  // Each device orientation is set and then read back at once through orientation(), with no
  // session running, so the value comes straight from the current device orientation.
  for (const Turn& t : {Turn{O::LandscapeLeft, 3}, Turn{O::FaceUp, 3}, Turn{O::PortraitUpsideDown, 2},
                        Turn{O::Unknown, 2}, Turn{O::LandscapeRight, 4}, Turn{O::FaceDown, 4}, Turn{O::Portrait, 1}}) {
    device->setOrientation(t.device);
    EXPECT_EQ(m->orientation(), t.capture) << static_cast<int>(t.device);
  }

  // The session must be running before shoot(), otherwise no still arrives and the 15-second wait
  // fails.
  m->startRunning();
  device->setOrientation(O::LandscapeLeft);
  auto landscape = shoot(*m);
  ASSERT_TRUE(landscape);
  // For the same back camera, LandscapeLeft gives an Up image and Portrait gives Right, so the
  // device orientation at the moment of capture is what sets the still's orientation tag.
  EXPECT_EQ(landscape->imageOrientation(), platform::ImageOrientation::Up);  // the sensor's own way
  device->setOrientation(O::Portrait);
  auto back = shoot(*m);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->imageOrientation(), platform::ImageOrientation::Right);  // as the JPEG carries it
  // onMain was ANDed over both still callbacks, so this fails if either still arrived off the main
  // run loop.
  EXPECT_TRUE(log->onMain);

  // The same scene through the front camera: upright and mirrored left to right.
  AVCamCaptureManager::frontFacingCamera()->setFrameGenerator([] { return capturetest::gradient(64, 48); });
  AVCamCaptureManager::backFacingCamera()->setFrameGenerator([] { return capturetest::gradient(64, 48); });
  // The back still is made upright so that both images can be compared pixel by pixel in the same
  // orientation as the front still, which is already Up.
  auto backShot = shoot(*m)->uprightImage();
  auto f = make(AVCamCaptureManager::kPositionFront);
  f->startRunning();
  auto front = shoot(*f);
  ASSERT_TRUE(front);
  EXPECT_EQ(front->imageOrientation(), platform::ImageOrientation::Up);
  ASSERT_EQ(front->pixelWidth(), backShot->pixelWidth());
  ASSERT_EQ(front->pixelHeight(), backShot->pixelHeight());
  const int w = front->pixelWidth(), h = front->pixelHeight();
  // Mirroring means the front pixel at x must match the back pixel at w−1−x. Red rises with x in
  // the gradient, so a missing flip would show up here. The tolerance of 12 allows for JPEG loss.
  for (auto [x, y] : {std::pair{2, 2}, std::pair{w - 3, 5}, std::pair{w / 2, h - 3}}) {
    SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
    EXPECT_NEAR(front->pixelAt(x, y).r, backShot->pixelAt(w - 1 - x, y).r, 12);
    EXPECT_NEAR(front->pixelAt(x, y).g, backShot->pixelAt(w - 1 - x, y).g, 12);
  }
  // The unflipped pixel must differ by more than 40 across red and green together, so the mirror
  // check cannot pass merely because the picture is symmetric.
  EXPECT_GT(std::abs(front->pixelAt(2, 2).g - backShot->pixelAt(2, 2).g) +
                std::abs(front->pixelAt(2, 2).r - backShot->pixelAt(2, 2).r),
            40);
}

TEST_F(CaptureManagerTest, SwitchingFocusAndFlash) {
  // One camera: no switch and not a single call.
  CaptureDevice::setDevices(
      {CaptureDevice::create("back", CaptureDevicePosition::Back, {true, true, true, true})});
  auto single = make(AVCamCaptureManager::kPositionBack);
  log->events.clear();
  EXPECT_FALSE(single->canToggleCamera());
  EXPECT_FALSE(single->toggleCamera());
  // An empty log proves the refused toggle sent no delegate calls at all, not even willToggle.
  EXPECT_TRUE(log->events.empty());
  EXPECT_FALSE(single->hasFrontCamrea());

  // This restores the standard camera list, which has both front and back cameras, for the rest of
  // the test.
  CaptureDevice::resetForTesting();
  auto m = make(AVCamCaptureManager::kPositionBack);
  EXPECT_EQ(m->flashMode(), 2);  // set up on auto
  log->events.clear();
  ASSERT_TRUE(m->toggleCamera());
  EXPECT_EQ(m->videoInput()->device()->position(), CaptureDevicePosition::Front);
  // A toggle stops and restarts the session. didToggle arrives before the final didStart, so the
  // wait has to be for didStart and not for didToggle.
  ASSERT_TRUE(pump([&] { return !log->events.empty() && log->events.back() == "didStart"; }));
  EXPECT_EQ(log->events, (std::vector<std::string>{"willToggle", "willStop", "didStop", "willStart", "didToggle",
                                                   "didStart"}));
  EXPECT_TRUE(m->session()->isRunning());
  log->events.clear();
  ASSERT_TRUE(m->toggleCamera());
  EXPECT_EQ(m->videoInput()->device()->position(), CaptureDevicePosition::Back);
  ASSERT_TRUE(pump([&] { return !log->events.empty() && log->events.back() == "didStart"; }));

  // A refused lock: reported for focus, ignored for flash and exposure.
  auto back = AVCamCaptureManager::backFacingCamera();
  // The refusal is set on the back camera, which is the one in use after the second toggle.
  back->setLockRefusal(platform::ErrorInfo{"AVFoundationErrorDomain", -11800, "locked"});
  log->events.clear();
  m->autoFocusAtPoint(Point{0.2, 0.3});
  m->setFlashMode(1);
  m->exposureAtPoint(Point{0.2, 0.3});
  // Only focus reports the refused lock, as "fail:locked", built from the error's description.
  // setFlashMode and exposureAtPoint add no event.
  EXPECT_EQ(log->events, std::vector<std::string>{"fail:locked"});
  // The flash mode stays at 2 because the refused lock kept the request for 1 from taking effect.
  EXPECT_EQ(m->flashMode(), 2);
  back->setLockRefusal(std::nullopt);
  m->autoFocusAtPoint(Point{0.2, 0.3});
  EXPECT_EQ(back->focusPointOfInterest(), (Point{0.2, 0.3}));
  EXPECT_EQ(back->focusMode(), platform::CaptureFocusMode::AutoFocus);
  m->setFlashMode(1);
  EXPECT_EQ(m->flashMode(), 1);

  // Camera access refused: no session, and a still fails instead of hanging.
  platform::CaptureDeviceInput::setAccessGranted(false);
  auto none = make(AVCamCaptureManager::kPositionBack);
  EXPECT_FALSE(none->session());
  log->events.clear();
  none->captureStillImage();
  // The still must fail through the delegate. Without the stillFailed callback, pump would time
  // out after 15 seconds and the assert would fail.
  ASSERT_TRUE(pump([&] { return !log->events.empty(); }));
  EXPECT_EQ(log->events, std::vector<std::string>{"stillFailed"});
}

TEST_F(CaptureManagerTest, AStopOvertakingAQueuedStartLeavesTheCameraStopped) {
  auto m = make(AVCamCaptureManager::kPositionBack);
  // Suspending the queue holds the queued start, so stopRunning is certain to run before it.
  m->cameraThreadQueue()->setSuspended(true);
  m->startRunningAsynchronously();
  m->stopRunning();
  m->cameraThreadQueue()->setSuspended(false);
  m->cameraThreadQueue()->waitUntilAllOperationsAreFinished();
  // Draining the main run loop delivers any callbacks the start operation posted before the checks
  // run.
  platform::RunLoop::main()->drain();
  EXPECT_FALSE(m->session()->isRunning());
  EXPECT_EQ(std::count(log->events.begin(), log->events.end(), "didStart"), 0);

  // However the start and the stop interleave, the stop wins.
  for (int i = 0; i < 50; ++i) {
    m->startRunningAsynchronously();
    m->stopRunning();
    m->cameraThreadQueue()->waitUntilAllOperationsAreFinished();
    ASSERT_FALSE(m->session()->isRunning()) << i;
  }
  // A start with no stop after it still runs, so the earlier stops did not leave the manager
  // unable to start.
  m->startRunningAsynchronously();
  ASSERT_TRUE(pump([&] { return m->session()->isRunning(); }));
}

}  // namespace
