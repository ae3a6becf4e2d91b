/*
 * Tests the capture stack: writing EXIF orientation into JPEGs, still capture from back and front
 * cameras fed by a generated picture file, mirroring, failure while the session is stopped,
 * configuration locking, session and device notifications, and the preview layer's geometry and
 * drawing. The helpers work together. framePicture writes a red-and-blue test picture. A device is
 * pointed at that file and wrapped in a Rig, which is a running session with one still output. The
 * test takes the output's video connection and calls capture, which blocks until the asynchronous
 * still arrives.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/foundation/FileManager.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/graphics/ExifReader.h"
#include "platform/graphics/ExifWriter.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/ImageContext.h"
#include "platform/media/CaptureConnection.h"
#include "platform/media/CaptureDevice.h"
#include "platform/media/CaptureDeviceInput.h"
#include "platform/media/CaptureSession.h"
#include "platform/media/CaptureStillImageOutput.h"
#include "platform/media/CaptureVideoPreviewLayer.h"
#include "platform/testing/TestSupport.h"

using namespace platform;

namespace {

// Walks the video devices and returns the first one at the requested position, or nullptr when
// none matches.
std::shared_ptr<CaptureDevice> camera(CaptureDevicePosition position) {
  for (auto& d : CaptureDevice::devicesWithMediaType(CaptureDevice::kMediaTypeVideo))
    if (d->position() == position) return d;
  return nullptr;
}

// A picture file whose left half is red and right half blue.
std::string framePicture() {
  // The picture is 64 by 48 pixels in RGBA, four bytes each, so the buffer holds 64 * 48 * 4 =
  // 12288 bytes; the size_t cast makes the multiplication happen in size_t.
  const int w = 64, h = 48;
  Data px(static_cast<size_t>(w) * h * 4);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      // Byte offset of pixel (x, y) in the row-major buffer. For example, (5, 10) gives (10 * 64 +
      // 5) * 4 = 2580, the offset the tests below read back.
      uint8_t* p = &px[(static_cast<size_t>(y) * w + x) * 4];
      // Columns 0 to 31 get red 230 and blue 10, and columns 32 to 63 get the reverse; green is 10
      // and alpha 255 everywhere. A high byte at offset 2580 therefore means the left half is
      // still on the left, and a high byte at 2582 means the picture was flipped.
      p[0] = x < w / 2 ? 230 : 10, p[1] = 10, p[2] = x < w / 2 ? 10 : 230, p[3] = 255;
    }
  // Every call writes the same frame.png under the test temp directory, replacing the earlier
  // copy.
  const std::string path = (platform::testing::tempDir() / "frame.png").string();
  // EXPECT rather than ASSERT because the function returns a value, so a failed write is recorded
  // but the path is still handed back.
  EXPECT_TRUE(FileManager::writeAtomically(path, *Image::imageWithPixels(w, h, std::move(px))->pngData()));
  return path;
}

// Checks all four fields separately with EXPECT_DOUBLE_EQ, so one call reports every field that
// differs instead of stopping at the first.
void expectRect(const Rect& a, const Rect& b) {
  EXPECT_DOUBLE_EQ(a.origin.x, b.origin.x);
  EXPECT_DOUBLE_EQ(a.origin.y, b.origin.y);
  EXPECT_DOUBLE_EQ(a.size.width, b.size.width);
  EXPECT_DOUBLE_EQ(a.size.height, b.size.height);
}

// Outcome of one capture: the JPEG bytes (left empty when no buffer arrives), the error if one was
// passed, and the id of the thread the callback ran on.
struct Still {
  Data jpeg;
  std::optional<ErrorInfo> error;
  std::thread::id thread;
};

// Starts an asynchronous capture and blocks the caller until the callback has stored its results.
// The callback captures m, cv, done and still by reference, so those locals are only valid while
// this function is still waiting.
Still capture(const std::shared_ptr<CaptureStillImageOutput>& output, const std::shared_ptr<CaptureConnection>& c) {
  std::mutex m;
  std::condition_variable cv;
  bool done = false;
  Still still;
  output->captureStillImageAsynchronouslyFromConnection(c, [&](std::shared_ptr<SampleBuffer> buffer, const ErrorInfo* e) {
    std::lock_guard lock(m);
    // Bytes are taken only when a buffer arrives; on failure jpeg stays empty, which the
    // stopped-session test checks.
    if (buffer) still.jpeg = CaptureStillImageOutput::jpegStillImageNSDataRepresentation(*buffer);
    if (e) still.error = *e;
    // Recorded so the caller can check that the completion ran off the test thread.
    still.thread = std::this_thread::get_id();
    done = true;
    cv.notify_all();
  });
  std::unique_lock lock(m);
  // The predicate form handles a callback that ran before the wait began, as well as spurious
  // wakeups. It returns false only if done is still false after 20 seconds.
  EXPECT_TRUE(cv.wait_for(lock, std::chrono::seconds(20), [&] { return done; }));
  return still;
}

// Constructing a Rig builds a session with the photo preset, one input for the device and one
// still output set to JPEG, then starts it running.
struct Rig {
  std::shared_ptr<CaptureSession> session = CaptureSession::create();
  std::shared_ptr<CaptureStillImageOutput> output = CaptureStillImageOutput::create();
  explicit Rig(const std::shared_ptr<CaptureDevice>& device) {
    session->setSessionPreset(CaptureSession::kPresetPhoto);
    auto input = CaptureDeviceInput::deviceInputWithDevice(device);
    // A refused input is reported but still added, so later expectations show what follows.
    EXPECT_TRUE(session->canAddInput(input));
    session->addInput(input);
    output->setOutputSettings(Value(Value::Dictionary{
        {Value(CaptureStillImageOutput::kVideoCodecKey), Value(CaptureStillImageOutput::kVideoCodecJPEG)}}));
    session->addOutput(output);
    // Started last, once the input and output are both attached.
    session->startRunning();
  }
};

}  // namespace

// Round-trips each orientation value 1 to 8, then rewrites each tagged file with value 3. The
// rewrite must leave the size unchanged, which shows the existing block is replaced rather than a
// second one appended.
TEST(ExifWriterTest, WritesAnOrientationTheReaderFinds) {
  // An 8 by 4 image whose bytes are all 128, encoded as JPEG at quality 0.8.
  auto jpeg = *Image::imageWithPixels(8, 4, Data(8 * 4 * 4, 128))->jpegData(0.8);
  for (int o = 1; o <= 8; o++) {
    auto tagged = ExifWriter::jpegWithOrientation(jpeg, o);
    ASSERT_TRUE(tagged);
    EXPECT_EQ(ExifReader::jpegOrientation(*tagged), o);
    // Writing again replaces the block instead of adding one.
    auto again = ExifWriter::jpegWithOrientation(*tagged, 3);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->size(), tagged->size());
    EXPECT_EQ(ExifReader::jpegOrientation(*again), 3);
  }
  // EXIF orientation is defined only for values 1 to 8, so 9 must be refused.
  EXPECT_FALSE(ExifWriter::jpegWithOrientation(jpeg, 9));
  EXPECT_FALSE(ExifWriter::jpegWithOrientation(Data{'P', 'N', 'G'}, 1));
  // Only the first 20 bytes of a valid JPEG.
  EXPECT_FALSE(ExifWriter::jpegWithOrientation(ByteView(jpeg).first(20), 1));  // cut before the image data
}

TEST(CaptureTest, StillFromAFileCarriesTheOrientationAndArrivesOnAnotherThread) {
  auto back = camera(CaptureDevicePosition::Back);
  ASSERT_TRUE(back);
  ASSERT_TRUE(back->setFrameImageFile(framePicture()));
  Rig rig(back);
  auto connection = rig.output->connectionWithMediaType(CaptureDevice::kMediaTypeVideo);
  ASSERT_TRUE(connection);
  // Back-camera connections start unmirrored.
  EXPECT_FALSE(connection->isVideoMirrored());
  struct Case {
    CaptureVideoOrientation orientation;
    int exif;
  };
  // Expected EXIF values per orientation: Portrait 6, PortraitUpsideDown 8, LandscapeRight 1 (the
  // normal value) and LandscapeLeft 3.
  for (auto c : {Case{CaptureVideoOrientation::Portrait, 6}, Case{CaptureVideoOrientation::PortraitUpsideDown, 8},
                 Case{CaptureVideoOrientation::LandscapeRight, 1}, Case{CaptureVideoOrientation::LandscapeLeft, 3}}) {
    connection->setVideoOrientation(c.orientation);
    Still still = capture(rig.output, connection);
    ASSERT_FALSE(still.error) << still.error->localizedDescription;
    // The completion must not run on the test's own thread.
    EXPECT_NE(still.thread, std::this_thread::get_id());
    EXPECT_EQ(ExifReader::jpegOrientation(still.jpeg), c.exif);
  }
  // Held in landscape right the still stands as the sensor sees it: red on the left.
  auto image = Image::imageWithData(capture(rig.output, connection).jpeg);
  ASSERT_TRUE(image);
  // Offset 2580 is the red byte of pixel (5, 10), which lies in the red left half of the source; a
  // value above 150 means no flip happened.
  EXPECT_GT(image->pixels()[(10 * 64 + 5) * 4], 150);
}

// Front-camera connections report mirroring on by default, and the mirror is applied to the pixels
// of the captured still.
TEST(CaptureTest, FrontCameraStillsAreMirroredUnlessTurnedOff) {
  auto front = camera(CaptureDevicePosition::Front);
  ASSERT_TRUE(front);
  ASSERT_TRUE(front->setFrameImageFile(framePicture()));
  Rig rig(front);
  auto connection = rig.output->connectionWithMediaType(CaptureDevice::kMediaTypeVideo);
  connection->setVideoOrientation(CaptureVideoOrientation::LandscapeRight);
  EXPECT_TRUE(connection->isVideoMirrored());
  auto mirrored = Image::imageWithData(capture(rig.output, connection).jpeg);
  ASSERT_TRUE(mirrored);
  // Pixel (5, 10) now has little red and much blue, so it comes from the right half of the source
  // picture.
  EXPECT_LT(mirrored->pixels()[(10 * 64 + 5) * 4], 100);       // blue now on the left
  EXPECT_GT(mirrored->pixels()[(10 * 64 + 5) * 4 + 2], 150);
  // With mirroring off, the same pixel reads red again.
  connection->setVideoMirrored(false);
  auto plain = Image::imageWithData(capture(rig.output, connection).jpeg);
  EXPECT_GT(plain->pixels()[(10 * 64 + 5) * 4], 150);
}

// A Rig always starts its session, so stopping it here is what makes the capture fail. The
// completion must then carry an error and no JPEG.
TEST(CaptureTest, StillsFailWhileTheSessionIsNotRunning) {
  Rig rig(camera(CaptureDevicePosition::Back));
  // at(0) throws if the output has no connection.
  auto connection = rig.output->connections().at(0);
  rig.session->stopRunning();
  Still still = capture(rig.output, connection);
  ASSERT_TRUE(still.error);
  EXPECT_TRUE(still.jpeg.empty());
}

// Setters return false unless the device is locked for configuration, and each camera accepts only
// the features it reports supporting.
TEST(CaptureTest, ConfigurationNeedsALockThatCanBeRefused) {
  auto back = camera(CaptureDevicePosition::Back);
  auto front = camera(CaptureDevicePosition::Front);
  EXPECT_TRUE(back->hasFlash());
  EXPECT_TRUE(back->isFocusPointOfInterestSupported());
  EXPECT_FALSE(front->hasFlash());
  EXPECT_FALSE(front->isExposurePointOfInterestSupported());

  // Refused because lockForConfiguration has not been called yet.
  EXPECT_FALSE(back->setFlashMode(CaptureFlashMode::On));  // not locked
  ASSERT_TRUE(back->lockForConfiguration());
  EXPECT_TRUE(back->setFlashMode(CaptureFlashMode::On));
  EXPECT_TRUE(back->setFocusPointOfInterest({0.2, 0.7}));
  EXPECT_TRUE(back->setFocusMode(CaptureFocusMode::AutoFocus));
  // x of 1.5 is refused while (0.2, 0.7) was accepted, so points outside the unit range are
  // rejected even under the lock.
  EXPECT_FALSE(back->setExposurePointOfInterest({1.5, 0}));
  back->unlockForConfiguration();
  // Values set under the lock persist after unlocking.
  EXPECT_EQ(back->flashMode(), CaptureFlashMode::On);
  EXPECT_EQ(back->focusPointOfInterest(), (Point{0.2, 0.7}));

  ASSERT_TRUE(front->lockForConfiguration());
  // Even while locked, the front camera refuses the torch and a focus point.
  EXPECT_FALSE(front->setTorchMode(CaptureTorchMode::On));
  EXPECT_FALSE(front->setFocusPointOfInterest({0.5, 0.5}));
  front->unlockForConfiguration();

  // Makes later lock attempts fail with this error, whose code is copied into the out-parameter.
  back->setLockRefusal(ErrorInfo{"AVFoundationErrorDomain", -11817, "locked by another app"});
  ErrorInfo error;
  EXPECT_FALSE(back->lockForConfiguration(&error));
  EXPECT_EQ(error.code, -11817);
  // The refused lock leaves the device unlocked, so the setter fails.
  EXPECT_FALSE(back->setFlashMode(CaptureFlashMode::Off));

  CaptureDeviceInput::setAccessGranted(false);
  ErrorInfo denied;
  // With access withheld, creating an input returns null and reports
  // kApplicationIsNotAuthorizedError.
  EXPECT_FALSE(CaptureDeviceInput::deviceInputWithDevice(back, &denied));
  EXPECT_EQ(denied.code, CaptureDeviceInput::kApplicationIsNotAuthorizedError);
}

// Both observers append names to one vector, so the final comparison checks both the order and the
// count of deliveries.
TEST(CaptureTest, RuntimeErrorAndSubjectAreaNotifications) {
  auto back = camera(CaptureDevicePosition::Back);
  Rig rig(back);
  std::vector<std::string> seen;
  auto& center = NotificationCenter::defaultCenter();
  auto t1 = center.addObserverForName(CaptureSession::kRuntimeErrorNotification, Value(),
                                      [&](const Notification& n) { seen.push_back(n.name); });
  auto t2 = center.addObserverForName(CaptureDevice::kSubjectAreaDidChangeNotification, Value(),
                                      [&](const Notification& n) { seen.push_back(n.name); });
  // Monitoring starts disabled, so this posts nothing.
  back->subjectAreaDidChange();  // monitoring off: nothing
  // Enabling subject-area monitoring is a configuration change and so needs the lock.
  back->lockForConfiguration();
  back->setSubjectAreaChangeMonitoringEnabled(true);
  back->unlockForConfiguration();
  back->subjectAreaDidChange();
  rig.session->reportRuntimeError(ErrorInfo{"AVFoundationErrorDomain", -11819, "media services were reset"});
  // The names must already be present without draining a run loop, so both posts reach the
  // observers before the calls return.
  EXPECT_EQ(seen, (std::vector<std::string>{CaptureDevice::kSubjectAreaDidChangeNotification,
                                            CaptureSession::kRuntimeErrorNotification}));
  // Reporting a runtime error also stops the session.
  EXPECT_FALSE(rig.session->isRunning());
}

TEST(CaptureTest, PreviewLayerGravityAndMirroring) {
  auto front = camera(CaptureDevicePosition::Front);
  ASSERT_TRUE(front->setFrameImageFile(framePicture()));  // 64 x 48
  Rig rig(front);
  auto layer = CaptureVideoPreviewLayer::layerWithSession(rig.session);
  layer->setFrame(Rect(0, 0, 32, 48));
  EXPECT_EQ(layer->videoGravity(), CaptureVideoPreviewLayer::kGravityResizeAspect);
  // A 64 by 48 video in a 32 by 48 layer with aspect fit: the scale is min(32/64, 48/48) = 0.5,
  // giving 32 by 24, centred at y = (48 - 24) / 2 = 12.
  expectRect(layer->videoRect(), Rect(0, 12, 32, 24));
  layer->setVideoGravity(CaptureVideoPreviewLayer::kGravityResizeAspectFill);
  // Aspect fill: the scale is max(0.5, 1) = 1, giving 64 by 48, centred at x = (32 - 64) / 2 =
  // -16.
  expectRect(layer->videoRect(), Rect(-16, 0, 64, 48));
  layer->setVideoGravity(CaptureVideoPreviewLayer::kGravityResize);
  // Resize stretches the video to exactly the layer bounds.
  expectRect(layer->videoRect(), Rect(0, 0, 32, 48));
  // A preview layer on the front camera starts mirrored.
  EXPECT_TRUE(layer->isMirrored());
  auto host = Layer::layer();
  host->addSublayer(layer);
  EXPECT_EQ(host->sublayers().size(), 1u);

  // Drawn mirrored: the blue half shows on the left.
  layer->setFrame(Rect(0, 0, 64, 48));
  auto ctx = ImageContext::begin(Size{64, 48}, false, 1);
  layer->drawInContext(*ctx);
  // The image is taken before the context is ended.
  auto drawn = ImageContext::imageFromCurrentContext();
  ImageContext::end();
  ASSERT_TRUE(drawn);
  // The blue byte of pixel (5, 10) is high: the right, blue half is drawn on the left.
  EXPECT_GT(drawn->pixels()[(10 * 64 + 5) * 4 + 2], 150);
  layer->setMirrored(false);
  EXPECT_FALSE(layer->isMirrored());

  // Points of interest: the centre stays the centre; with gravity resize the top left of an
  // unmirrored layer is (0, 1), and mirrored it is the top right's.
  EXPECT_TRUE(layer->answersCaptureDevicePointOfInterestForPoint());
  layer->setVideoGravity(CaptureVideoPreviewLayer::kGravityResizeAspectFill);
  // Aspect fill of a 64 by 48 video in a 64 by 48 layer: the centre (32, 24) maps to (0.5, 0.5).
  EXPECT_EQ(layer->captureDevicePointOfInterestForPoint({32, 24}), (Point{0.5, 0.5}));
  layer->setVideoGravity(CaptureVideoPreviewLayer::kGravityResize);
  // Unmirrored with resize, the layer's top-left corner maps to (0, 1).
  EXPECT_EQ(layer->captureDevicePointOfInterestForPoint({0, 0}), (Point{0, 1}));
  layer->setMirrored(true);
  // Mirrored, the same corner maps to (0, 0), the value the unmirrored top-right corner would
  // give.
  EXPECT_EQ(layer->captureDevicePointOfInterestForPoint({0, 0}), (Point{0, 0}));
}
