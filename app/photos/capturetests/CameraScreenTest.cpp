// The camera screen on the platform's cameras: the DIY start, frames by swipe and strip, the
// flash cycle, the shot and its cover, a failed shot, the strip toggle by screen height, and the
// screen as it looks.

#include <gtest/gtest.h>

#include "app/photos/camera/THCameraViewController.h"
#include "app/photos/capturetests/CaptureTestSupport.h"
#include "platform/foundation/FileManager.h"
#include "platform/media/CaptureDeviceInput.h"
#include "platform/media/CaptureSession.h"
#include "platform/testing/GoldenImage.h"
#include "platform/testing/TestSupport.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "platform/ui/UITester.h"
#include "platform/ui/ViewRenderer.h"

namespace {

using platform::CaptureDevicePosition;

// Records what the camera screen hands its delegate. coverHiddenAtHandOver starts true, so reading
// false proves the photo arrived while the cover was still up.
class CameraLog : public THAvCameraDelegate {
 public:
  void didSelectCameraWithAvCamera(THCameraViewController& camera,
                                   const std::shared_ptr<platform::Image>& image) override {
    photos.push_back(image);
    coverHiddenAtHandOver = camera.cameraCoverView()->isHidden();
  }
  void cancelSelectCameraWithAvCamera(THCameraViewController&) override { ++cancels; }
  void didClickSelectAlbumPhoto(THCameraViewController&) override { ++albums; }
  std::vector<std::shared_ptr<platform::Image>> photos;
  bool coverHiddenAtHandOver = true;
  int cancels = 0, albums = 0;
};

class CameraScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Collects each analytics event by name, so tests can count them with count().
    THCameraViewController::setEventObserver(
        [this](const std::string& e, const platform::Value&) { events.push_back(e); });
  }
  std::shared_ptr<THCameraViewController> open(bool diy, double screenHeight = 480) {
    // Screen bounds are set before the controller is built, since its layout reads the screen
    // height. A height of 480 is below kSmallScreenHeight (481) and gets the strip toggle.
    platform::Screen::mainScreen()->setBounds(platform::Rect(0, 0, 320, screenHeight));
    auto camera = std::make_shared<THCameraViewController>();
    camera->setDelegate(log);
    camera->setIfHaveDiy(diy);
    tester.setRootViewController(camera);
    tester.pump();
    // The session starts on the manager's queue; its start comes back on the main loop and the
    // cover slides away.
    EXPECT_TRUE(
        tester.waitUntil([&] { return camera->cameraCoverView()->frame().origin.y > 0; }, std::chrono::seconds(15)));
    tester.pump(THCameraViewController::kCoverAwaySeconds + 0.01);
    EXPECT_TRUE(camera->cameraCoverView()->isHidden());
    return camera;
  }
  size_t count(const std::string& e) const { return static_cast<size_t>(std::count(events.begin(), events.end(), e)); }

  platform::UITester tester;
  std::shared_ptr<CameraLog> log = std::make_shared<CameraLog>();
  std::vector<std::string> events;
};

// A DIY start uses the front camera and selects frame 0 both in the controller and in the strip.
// That selection is the single diy.switch, and it colours the bands from resource 0.
TEST_F(CameraScreenTest, ADiyStartShowsTheFrontCameraWithFrameZero) {
  auto camera = open(true);
  ASSERT_TRUE(camera->cameraManager());
  EXPECT_EQ(camera->cameraManager()->videoInput()->device()->position(), CaptureDevicePosition::Front);
  EXPECT_EQ(camera->diySelectIndex(), 0);
  EXPECT_EQ(camera->diySelectView()->selectedIndex(), 0);
  EXPECT_EQ(count("diy.switch"), 1u);
  EXPECT_FALSE(camera->albumBtn()->isHidden());
  EXPECT_TRUE(camera->topDiyImgView()->image());
  EXPECT_EQ(camera->frameTopView()->backgroundColor(), (*camera->diyResArray())[0]->bandColor());
  // The front camera has no flash: its button is hidden.
  EXPECT_TRUE(camera->flashSettingButton()->isHidden());
  EXPECT_TRUE(camera->captureButton()->isEnabled());
  EXPECT_TRUE(camera->cameraManager()->session()->isRunning());
}

// Without DIY: the back camera, no library button, no decorations or bands, no strip built and no
// diy.switch.
TEST_F(CameraScreenTest, WithoutDiyTheBackCameraShowsNoFrameAndNoLibrary) {
  auto camera = open(false);
  EXPECT_EQ(camera->cameraManager()->videoInput()->device()->position(), CaptureDevicePosition::Back);
  for (const auto& v : {std::static_pointer_cast<platform::View>(camera->albumBtn()),
                        std::static_pointer_cast<platform::View>(camera->topDiyImgView()), camera->frameLeftView()}) {
    EXPECT_TRUE(v->isHidden());
  }
  EXPECT_FALSE(camera->diySelectView());
  EXPECT_EQ(count("diy.switch"), 0u);
  // Off → auto → on → off, each with its picture.
  const std::vector<std::pair<int32_t, const char*>> cycle{{2, THCameraViewController::kFlashAutoImage},
                                                           {1, THCameraViewController::kFlashOnImage},
                                                           {0, THCameraViewController::kFlashOffImage}};
  EXPECT_FALSE(camera->flashSettingButton()->isHidden());
  for (const auto& [mode, image] : cycle) {
    ASSERT_TRUE(tester.tap(camera->flashSettingButton()));
    EXPECT_EQ(camera->flashMode(), mode);
    EXPECT_EQ(camera->cameraManager()->flashMode(), mode);
    EXPECT_EQ(camera->flashSettingButton()->imageForState(platform::ControlState::Normal),
              platform::Image::imageNamed(image));
  }
  // Cancel tells the delegate exactly once and reports diy.cancel.
  ASSERT_TRUE(tester.tap(camera->cancelButton()));
  EXPECT_EQ(log->cancels, 1);
  EXPECT_EQ(count("diy.cancel"), 1u);
}

TEST_F(CameraScreenTest, TapToFocusAndSwitchingCameras) {
  auto camera = open(false);
  auto back = camera->cameraManager()->videoInput()->device();
  ASSERT_TRUE(tester.tap(camera->cameraView()));
  // Pumping past the multi-tap interval lets the recogniser settle on a single tap. The tap at the
  // view's centre maps to the focus point (0.5, 0.5).
  tester.pump(platform::TapGestureRecognizer::kMultiTapInterval + 0.01);  // no second tap comes
  EXPECT_EQ(back->focusMode(), platform::CaptureFocusMode::AutoFocus);
  EXPECT_NEAR(back->focusPointOfInterest().x, 0.5, 0.01);
  EXPECT_NEAR(back->focusPointOfInterest().y, 0.5, 0.01);
  // The mark shows where the finger was and fades out over a second.
  std::shared_ptr<platform::View> mark;
  // The focus mark is found among the preview's subviews by its image. It is 70 points wide and is
  // removed from its superview once the fade ends.
  for (const auto& v : camera->cameraView()->subviews()) {
    auto image = std::dynamic_pointer_cast<platform::ImageView>(v);
    if (image && image->image() == platform::Image::imageNamed(THCameraViewController::kFocusImage)) mark = v;
  }
  ASSERT_TRUE(mark);
  EXPECT_DOUBLE_EQ(mark->bounds().size.width, 70);
  tester.pump(1.01);
  EXPECT_FALSE(mark->superview());

  // To the front camera: the cover comes up, the session restarts, the flash button goes.
  ASSERT_TRUE(tester.tap(camera->changeCameraButton()));
  EXPECT_EQ(count("diy.shotswitch"), 1u);
  EXPECT_FALSE(camera->cameraCoverView()->isHidden());
  tester.pump(THCameraViewController::kCoverAwaySeconds + 0.01);
  ASSERT_TRUE(
      tester.waitUntil([&] { return camera->cameraCoverView()->frame().origin.y > 0; }, std::chrono::seconds(15)));
  tester.pump(THCameraViewController::kCoverAwaySeconds + 0.01);
  EXPECT_TRUE(camera->cameraCoverView()->isHidden());
  EXPECT_EQ(camera->cameraManager()->videoInput()->device()->position(), CaptureDevicePosition::Front);
  EXPECT_TRUE(camera->flashSettingButton()->isHidden());
  EXPECT_TRUE(camera->cameraManager()->session()->isRunning());

  // One camera only: no switch button; a switch request is reported and does nothing.
  platform::CaptureDevice::setDevices({platform::CaptureDevice::create("back", CaptureDevicePosition::Back, {})});
  auto single = open(false);
  EXPECT_TRUE(single->changeCameraButton()->isHidden());
  single->toggleCameraAction();
  EXPECT_EQ(count("diy.shotswitch"), 2u);
  EXPECT_TRUE(single->cameraCoverView()->isHidden());
}

TEST_F(CameraScreenTest, SwipesWrapAroundTheFiveFramesAndTheStripSelects) {
  auto camera = open(true);
  ASSERT_EQ(camera->diyResArray()->size(), 5u);
  auto& view = *camera->cameraView();
  // The swipes wrap modulo the five frames: direction 1 on frame 0 goes to 4, direction 2 on 4
  // goes to 0, and a real left swipe on 0 goes to 1.
  camera->gestureEditViewDidSwipeWithDirection(view, 1);  // right on frame 0: the last
  EXPECT_EQ(camera->diySelectIndex(), 4);
  EXPECT_EQ(camera->diySelectView()->selectedIndex(), 4);
  camera->gestureEditViewDidSwipeWithDirection(view, 2);  // left on the last: the first
  EXPECT_EQ(camera->diySelectIndex(), 0);
  ASSERT_TRUE(tester.swipe(camera->cameraView(), platform::SwipeDirection::Left));
  EXPECT_EQ(camera->diySelectIndex(), 1);
  // Frame 3 has no colour (black bands), frame 4 no top decoration.
  ASSERT_TRUE(tester.tap(camera->diySelectView()->itemViews()[3]->imageBtn()));
  EXPECT_EQ(camera->diySelectIndex(), 3);
  EXPECT_EQ(camera->frameLeftView()->backgroundColor(), platform::Color::black());
  camera->selectDiyWithIndex(4);
  EXPECT_FALSE(camera->topDiyImgView()->image());
  EXPECT_TRUE(camera->bottomDiyImgView()->image());
  EXPECT_EQ(count("diy.switch"), 6u);  // the first frame, three swipes, a tap, one selection
  ASSERT_TRUE(tester.tap(camera->albumBtn()));
  EXPECT_EQ(log->albums, 1);
}

TEST_F(CameraScreenTest, AShotHandsThePhotoOverBeforeTheCoverSlidesAway) {
  auto camera = open(true);
  // The shot reports diy.shot, raises the cover and disables the shutter until the photo is
  // handled.
  ASSERT_TRUE(tester.tap(camera->captureButton()));
  EXPECT_EQ(count("diy.shot"), 1u);
  EXPECT_FALSE(camera->cameraCoverView()->isHidden());
  EXPECT_FALSE(camera->captureButton()->isEnabled());
  ASSERT_TRUE(tester.waitUntil([&] { return !log->photos.empty(); }, std::chrono::seconds(15)));
  // The bands went at once, the decorations stay; the cover was still up at the hand-over.
  EXPECT_TRUE(camera->frameTopView()->isHidden());
  EXPECT_FALSE(camera->topDiyImgView()->isHidden());
  EXPECT_FALSE(log->coverHiddenAtHandOver);
  ASSERT_EQ(log->photos.size(), 1u);
  EXPECT_EQ(log->photos[0]->imageOrientation(), platform::ImageOrientation::Up);
  // The cover stays up for kAfterShotSeconds (0.3) after the hand-over. It is still up at 0.29 s
  // and starts sliding by 0.31 s, then needs kCoverAwaySeconds more to be hidden.
  tester.pump(0.29);
  EXPECT_FALSE(camera->cameraCoverView()->isHidden());
  tester.pump(0.02);
  tester.pump(THCameraViewController::kCoverAwaySeconds + 0.01);
  EXPECT_TRUE(camera->cameraCoverView()->isHidden());
  EXPECT_TRUE(camera->captureButton()->isEnabled());
  EXPECT_FALSE(camera->view()->isUserInteractionEnabled());  // until the screen shows again
}

TEST_F(CameraScreenTest, AFailedSwitchIsShownAndLeavesTheScreenUsable) {
  auto camera = open(false);
  // The other camera cannot be opened (access withdrawn meanwhile).
  platform::CaptureDeviceInput::setAccessGranted(false);
  ASSERT_TRUE(tester.tap(camera->changeCameraButton()));
  EXPECT_FALSE(camera->cameraCoverView()->isHidden());
  tester.pump(THCameraViewController::kCoverAwaySeconds + 0.01);
  EXPECT_TRUE(tester.findByText(THCameraViewController::kSwitchFailedTip)) << tester.dump();
  tester.pump(THCameraViewController::kCoverAwaySeconds + 0.01);
  EXPECT_TRUE(camera->cameraCoverView()->isHidden());
  EXPECT_TRUE(camera->captureButton()->isEnabled());
  // The back camera stays in use and its session keeps running. Access is granted again before the
  // next step.
  EXPECT_EQ(camera->cameraManager()->videoInput()->device()->position(), CaptureDevicePosition::Back);
  EXPECT_TRUE(camera->cameraManager()->session()->isRunning());
  platform::CaptureDeviceInput::setAccessGranted(true);

  // A session that fails while running is told too, and the shutter stays usable.
  tester.pump(3);
  // A failure from the running session, with no error info, still shows kCameraFailedTip and
  // leaves the shutter and touches enabled.
  camera->captureManagerDidFailWithError(*camera->cameraManager(), nullptr);
  EXPECT_TRUE(tester.findByText(THCameraViewController::kCameraFailedTip));
  tester.pump(THCameraViewController::kCoverAwaySeconds + 0.01);
  EXPECT_TRUE(camera->captureButton()->isEnabled());
  EXPECT_TRUE(camera->view()->isUserInteractionEnabled());
}

TEST_F(CameraScreenTest, AFailedShotBringsThePreviewBack) {
  auto camera = open(true);
  // With the session stopped, no still can be taken, so the shot fails.
  camera->cameraManager()->session()->stopRunning();  // the still cannot be taken
  ASSERT_TRUE(tester.tap(camera->captureButton()));
  // The failed shot brings the preview back: the cover slides away, no photo is handed over, the
  // shutter and touches come back and the bands show again.
  ASSERT_TRUE(
      tester.waitUntil([&] { return camera->cameraCoverView()->frame().origin.y > 0; }, std::chrono::seconds(15)));
  tester.pump(THCameraViewController::kCoverAwaySeconds + 0.01);
  EXPECT_TRUE(camera->cameraCoverView()->isHidden());
  EXPECT_TRUE(log->photos.empty());
  EXPECT_TRUE(camera->captureButton()->isEnabled());
  EXPECT_TRUE(camera->view()->isUserInteractionEnabled());
  EXPECT_FALSE(camera->frameTopView()->isHidden());
}

TEST_F(CameraScreenTest, TheStripToggleOnlyOnSmallScreens) {
  // 568 is above kSmallScreenHeight, so there is no toggle and the strip sits right above the
  // 53-point tool bar.
  auto tall = open(true, 568);
  EXPECT_TRUE(tall->showOrHideThumbBtn()->isHidden());
  EXPECT_DOUBLE_EQ(tall->diySelectView()->frame().origin.y, 568 - 53 - THResourceSelectView::kHeight);

  auto small = open(true, 480);
  ASSERT_FALSE(small->showOrHideThumbBtn()->isHidden());
  const double buttonY = small->showOrHideThumbBtn()->frame().origin.y;
  // On a 480-point screen, one tap slides the strip down to y 480 (off screen) and the button down
  // by kStripToggleMove (86). A second tap brings both back to where they started.
  ASSERT_TRUE(tester.tap(small->showOrHideThumbBtn()));
  tester.pump(THCameraViewController::kStripToggleSeconds + 0.01);
  EXPECT_DOUBLE_EQ(small->diySelectView()->frame().origin.y, 480);
  EXPECT_DOUBLE_EQ(small->showOrHideThumbBtn()->frame().origin.y, buttonY + 86);
  ASSERT_TRUE(tester.tap(small->showOrHideThumbBtn()));
  tester.pump(THCameraViewController::kStripToggleSeconds + 0.01);
  EXPECT_DOUBLE_EQ(small->diySelectView()->frame().origin.y, 480 - 53 - THResourceSelectView::kHeight);
  EXPECT_DOUBLE_EQ(small->showOrHideThumbBtn()->frame().origin.y, buttonY);
}

TEST_F(CameraScreenTest, TheCameraScreenWithAFrameOverThePicture) {
  // What the cameras see, as the app host's `camera` command feeds them: a picture file.
  const std::string scene = (platform::testing::sourceDir() / "devserver/fixtures/album/large.png").string();
  // Every video camera is fed the same picture file. The screen is then rendered at scale 1 once
  // animations settle, and compared with the golden image.
  for (const auto& d : platform::CaptureDevice::devicesWithMediaType(platform::CaptureDevice::kMediaTypeVideo)) {
    ASSERT_TRUE(d->setFrameImageFile(scene));
  }
  auto camera = open(true);
  tester.pumpAndSettle();
  auto shot = platform::ViewRenderer::imageOfScreen(1);
  ASSERT_TRUE(shot);
  platform::testing::expectMatchesGolden(*shot,
                                         platform::testing::sourceDir() / "app/photos/capturetests/goldens/camera.png");
}

}  // namespace
