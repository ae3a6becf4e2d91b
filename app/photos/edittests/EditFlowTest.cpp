// The one-photo edit flow over the platform's picker and the app's camera, crop and filter
// screens: missing sources, the entry sizes of each road, cancels that return to the picker, the
// library opened from the camera, finishing with both screens up, the result's notification, and
// the delegate kept when the next flow gives none.

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "app/photos/capturetests/CaptureTestSupport.h"
#include "app/photos/edit/THImageEditInstance.h"
#include "app/photos/files/THImageLocalFileManager.h"
#include "app/shell/navigator/THViewControllerNavigator.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Sandbox.h"
#include "platform/graphics/Image.h"
#include "platform/media/PhotoLibrary.h"
#include "platform/testing/TestSupport.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/UITester.h"

namespace {

using platform::Image;
using Source = platform::ImagePickerControllerSourceType;

// Test delegate that counts select and cancel callbacks and keeps the last picture it was handed,
// so each test can check how often the flow told its caller anything, and with what.
class FlowLog : public THSelectImageDelegate {
 public:
  // The picture is stored as given, null included, so the nil-picture save near the end of the
  // library-from-camera test reads back as an empty selection.
  void didSelectImage(THImageEditInstance&, const std::shared_ptr<Image>& image) override {
    ++selects;
    selected = image;
  }
  void didCancelSelect(THImageEditInstance&) override { ++cancels; }
  std::shared_ptr<Image> selected;
  int selects = 0, cancels = 0;
};

// Each test starts with a 320 by 480 screen and a navigation stack rooted at a plain home screen.
// The navigator is given that same stack, and the tests expect the pickers to be presented over
// home. The shared flow is taken only after this setup.
class EditFlowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::Screen::mainScreen()->setBounds(platform::Rect(0, 0, 320, 480));
    home = std::make_shared<platform::ViewController>();
    nav = std::make_shared<platform::NavigationController>(home);
    tester.setRootViewController(nav);
    THViewControllerNavigator::initWithNavigationViewController(nav);
    tester.pump();
    flow = THImageEditInstance::shareInstance();
    flow->setSelectDelegate(log);
  }
  // Saves a w by h gradient to the saved-photos album, so the picker's first photo has a known
  // size.
  void libraryHolds(int w, int h) {
    platform::PhotoLibrary::writeImageToSavedPhotosAlbum(*capturetest::gradient(w, h), nullptr);
  }
  // Replaces only the machine string of the device facts and keeps the rest. EntrySizesByRoad uses
  // it to choose between the two crop sizes.
  void useDevice(const std::string& machine) {
    auto facts = platform::Device::facts();
    facts.machine = machine;
    platform::Device::setFacts(facts);
  }
  // Picks the library's first photo in the shown picker.
  void pickFirst() {
    // An ASSERT here only returns from this helper and the test goes on, so callers check the next
    // screen with their own ASSERT.
    auto picker = flow->mAlbumPickerCtrl();
    ASSERT_TRUE(picker);
    ASSERT_TRUE(picker->openAlbum(platform::PhotoLibrary::kSavedPhotosName, false));
    ASSERT_TRUE(picker->pickPhotoAtIndex(0));
    // One pump lets the screen that follows the pick be pushed before callers look at the top.
    tester.pump(1);
  }
  template <typename T>
  std::shared_ptr<T> top(const std::shared_ptr<platform::NavigationController>& n) {
    return n ? std::dynamic_pointer_cast<T>(n->topViewController()) : nullptr;
  }

  platform::UITester tester;
  std::shared_ptr<platform::ViewController> home;
  std::shared_ptr<platform::NavigationController> nav;
  std::shared_ptr<THImageEditInstance> flow;
  std::shared_ptr<FlowLog> log = std::make_shared<FlowLog>();
};

// Each source is marked unavailable in turn, so the flow must present nothing. It reports one
// cancel and shows the matching tip. The camera is not made available again before the library
// round.
TEST_F(EditFlowTest, AMissingSourceGivesItsTipAndACancel) {
  for (bool camera : {true, false}) {
    platform::ImagePickerController::setSourceTypeAvailable(camera ? Source::Camera : Source::PhotoLibrary, false);
    const int before = log->cancels;
    flow->selectImage(camera, false);
    EXPECT_EQ(log->cancels, before + 1);
    EXPECT_TRUE(tester.findByText(camera ? THImageEditInstance::kNoCameraTip : THImageEditInstance::kNoLibraryTip));
    EXPECT_FALSE(home->presentedViewController());
    tester.pump(3);
  }
}

TEST_F(EditFlowTest, EntrySizesByRoad) {
  struct Case {
    const char* machine;
    bool camera;
    bool clip;
    int w, h;
    double expectedWidth;
  };
  // For example, a 3000 by 2000 library photo going to the crop screen is expected at 960 wide on
  // the first machine and 1200 on the other. Sent straight to the filter screen, it is expected at
  // 800. A 500 by 300 photo keeps its 500.
  const std::vector<Case> cases = {
      {"iPhone3,1", false, true, 3000, 2000, 960},   // the small device's crop box
      {"iPhone5,2", false, true, 3000, 2000, 1200},  // any other device
      {"iPhone5,2", false, false, 3000, 2000, 800},  // straight to the filter screen
      {"iPhone5,2", false, true, 500, 300, 500},     // never enlarged
      {"iPhone5,2", true, true, 3000, 2000, 800},    // camera to the crop screen
      {"iPhone5,2", true, false, 3000, 2000, 800},   // camera to the filter screen
  };
  int round = 0;
  for (const auto& c : cases) {
    // Each case gets a fresh shared flow and its own library folder, so the album's first photo is
    // this case's photo and not one saved by an earlier round.
    THImageEditInstance::resetForTesting();
    flow = THImageEditInstance::shareInstance();
    flow->setSelectDelegate(log);
    platform::PhotoLibrary::setRootPath(
        (platform::testing::tempDir() / ("library" + std::to_string(round++))).string());
    useDevice(c.machine);
    flow->selectImage(c.camera, c.clip);
    tester.pump(1);
    std::shared_ptr<Image> entered;
    if (c.camera) {
      // The camera road skips a real capture: the camera's callback is called directly with a
      // gradient of the case's size.
      flow->didSelectCameraWithAvCamera(*flow->mCameraCtrl(), capturetest::gradient(c.w, c.h));
      tester.pump(1);
    } else {
      libraryHolds(c.w, c.h);
      pickFirst();
    }
    // Camera screens are pushed onto the camera's stack and library screens onto the album picker.
    // The cast lets both branches share one stack type.
    auto onTop = c.camera ? flow->mCameraPickerCtrl()
                          : std::static_pointer_cast<platform::NavigationController>(flow->mAlbumPickerCtrl());
    if (c.clip) {
      auto clip = top<SNSClipViewController>(onTop);
      ASSERT_TRUE(clip) << c.machine << " " << c.w;
      // The crop screen is expected to show and crop the same picture object, so its width alone
      // is checked.
      EXPECT_EQ(clip->mShowImage(), clip->mClipImage());
      entered = clip->mShowImage();
    } else {
      auto filter = top<FilterViewController>(onTop);
      ASSERT_TRUE(filter);
      entered = filter->image();
      EXPECT_EQ(filter->fromCamera(), c.camera);
      // A camera picture is also kept as a file, named for the filter screen.
      EXPECT_EQ(filter->imgLocalUrl().has_value(), c.camera);
      if (c.camera) {
        EXPECT_TRUE(THImageLocalFileManager::shareImageFileManager().pathExit(*filter->imgLocalUrl()));
      }
    }
    ASSERT_TRUE(entered);
    EXPECT_NEAR(entered->size().width, c.expectedWidth, 0.5)
        << c.machine << " camera " << c.camera << " clip " << c.clip;
    // Dismissing whatever home presents lets the next case start with nothing on screen.
    nav->dismissViewControllerAnimated(false);
    tester.pump(1);
  }
}

// Every file of the documents folder, by name.
std::set<std::string> documentsFiles() {
  std::set<std::string> names;
  std::error_code ec;
  // The error_code overload turns a missing folder into an empty set instead of an exception. Only
  // regular files are counted.
  for (const auto& entry : std::filesystem::directory_iterator(platform::Sandbox::documentsPath(), ec)) {
    if (entry.is_regular_file()) names.insert(entry.path().filename().string());
  }
  return names;
}

// After a shot, a return to the camera and a retake, only the second shot's file remains, so the
// count stays one above the start. Either ending then removes that file too, and the folder must
// match its starting contents exactly.
TEST_F(EditFlowTest, CameraShotFilesGoWhenTheShotIsUsedRetakenOrCancelled) {
  for (const char* end : {"used", "cancelled"}) {
    SCOPED_TRACE(end);
    const auto before = documentsFiles();
    flow->selectImage(true, false);
    tester.pump(1);
    // A shot, back to the camera, and a retake: each shot's file is its filter screen's.
    flow->didSelectCameraWithAvCamera(*flow->mCameraCtrl(), capturetest::gradient(900, 600));
    tester.pump(1);
    auto first = top<FilterViewController>(flow->mCameraPickerCtrl());
    ASSERT_TRUE(first && first->imgLocalUrl());
    EXPECT_EQ(documentsFiles().size(), before.size() + 1);
    // Cancelling the filter screen returns to the camera. The next shot is expected to replace the
    // first shot's file, not add to it.
    flow->cancelEditFilter(*first);
    tester.pump(1);
    flow->didSelectCameraWithAvCamera(*flow->mCameraCtrl(), capturetest::gradient(600, 900));
    tester.pump(1);
    auto second = top<FilterViewController>(flow->mCameraPickerCtrl());
    ASSERT_TRUE(second && second->imgLocalUrl());
    EXPECT_FALSE(THImageLocalFileManager::shareImageFileManager().pathExit(*first->imgLocalUrl()));
    EXPECT_EQ(documentsFiles().size(), before.size() + 1);
    if (std::string(end) == "used") {
      flow->saveEditFilter(*second, second->image());
    } else {
      // Ending by cancel takes two steps, the filter screen and then the camera. Only after both
      // is the folder compared.
      flow->cancelEditFilter(*second);
      tester.pump(1);
      flow->cancelSelectCameraWithAvCamera(*flow->mCameraCtrl());
    }
    tester.pump(1);
    EXPECT_EQ(documentsFiles(), before);
  }
}

TEST_F(EditFlowTest, CropAndFilterCancelsReturnToThePickersRootWithoutTellingTheCaller) {
  libraryHolds(400, 300);
  // Clip type 0 gives the crop screen a width-to-height value of 1.338.
  flow->setClipType(0);
  flow->selectImage(false, true);
  tester.pump(1);
  auto picker = flow->mAlbumPickerCtrl();
  ASSERT_EQ(home->presentedViewController(), picker);
  pickFirst();
  auto clip = top<SNSClipViewController>(picker);
  ASSERT_TRUE(clip);
  EXPECT_FLOAT_EQ(clip->widthDivHeightValue(), 1.338f);
  ASSERT_TRUE(tester.tap(clip->cancelButton()));
  tester.pump(1);
  // A cancel on the crop screen pops back to the picker's root and reaches no delegate. Only
  // cancelling the picker itself counts as a cancel.
  EXPECT_EQ(picker->viewControllers().size(), 1u);
  EXPECT_EQ(log->cancels + log->selects, 0);

  pickFirst();
  clip = top<SNSClipViewController>(picker);
  ASSERT_TRUE(clip);
  flow->clipControllerSaveImage(*clip, capturetest::gradient(200, 150));
  tester.pump(1);
  auto filter = top<FilterViewController>(picker);
  ASSERT_TRUE(filter);
  EXPECT_FALSE(filter->fromCamera());
  // Waits up to 30 seconds until no filter is being applied. While a result is waiting, it pumps
  // for the minimum render time, so the cancel is tapped on an idle screen.
  ASSERT_TRUE(tester.waitUntil(
      [&] {
        if (filter->resultWaiting()) tester.pump(FilterViewController::kMinRenderSeconds);
        return !filter->applyingFilter();
      },
      std::chrono::seconds(30)));
  ASSERT_TRUE(tester.tap(filter->cancelBtn()));
  tester.pump(1);
  EXPECT_EQ(picker->viewControllers().size(), 1u);
  EXPECT_EQ(log->cancels + log->selects, 0);
  EXPECT_EQ(home->presentedViewController(), picker);

  // Cancelling the picker ends the flow.
  picker->cancel();
  tester.pump(1);
  EXPECT_EQ(log->cancels, 1);
  EXPECT_FALSE(home->presentedViewController());
  EXPECT_FALSE(flow->mAlbumPickerCtrl());
}

TEST_F(EditFlowTest, TheLibraryOpenedFromTheCameraIsCroppedKeepsTheFrameAndFinishingClosesBoth) {
  libraryHolds(400, 300);
  // The flag set here reaches the camera (ifHaveDiy). The index chosen on the camera, 2, is
  // expected on both filter screens, including the one reached from the library.
  flow->setMIfHaveDiy(true);
  flow->setClipType(2);
  flow->selectImage(true, false);
  tester.pump(1);
  auto cameraNav = flow->mCameraPickerCtrl();
  auto camera = flow->mCameraCtrl();
  ASSERT_EQ(home->presentedViewController(), cameraNav);
  EXPECT_TRUE(camera->ifHaveDiy());
  camera->selectDiyWithIndex(2);
  flow->didSelectCameraWithAvCamera(*camera, capturetest::gradient(600, 800));
  tester.pump(1);
  auto shot = top<FilterViewController>(cameraNav);
  ASSERT_TRUE(shot);
  EXPECT_EQ(shot->diySelectIndex(), 2);
  EXPECT_TRUE(shot->fromCamera());
  // Popping to the camera's root puts the camera back on top before the library is opened from it.
  cameraNav->popToRootViewControllerAnimated(false);
  tester.pump(1);

  // The user turns to the library: it comes over the camera and always crops.
  flow->didClickSelectAlbumPhoto(*camera);
  tester.pump(1);
  auto picker = flow->mAlbumPickerCtrl();
  ASSERT_TRUE(picker);
  EXPECT_EQ(picker->presentingViewController(), cameraNav);
  // Opened from the camera, the library switches the flow to library and crop, although
  // selectImage asked for no crop.
  EXPECT_FALSE(flow->isCamera());
  EXPECT_TRUE(flow->isClip());
  pickFirst();
  auto clip = top<SNSClipViewController>(picker);
  ASSERT_TRUE(clip);
  EXPECT_FLOAT_EQ(clip->widthDivHeightValue(), 0.75f);
  flow->clipControllerSaveImage(*clip, capturetest::gradient(150, 200));
  tester.pump(1);
  auto filter = top<FilterViewController>(picker);
  ASSERT_TRUE(filter);
  EXPECT_EQ(filter->diySelectIndex(), 2);
  EXPECT_EQ(filter->filterSelectIndex(), 0);
  EXPECT_FALSE(filter->fromCamera());

  std::shared_ptr<Image> announced;
  auto token = platform::NotificationCenter::defaultCenter().addObserverForName(
      THImageEditInstance::kSaveFilterNotification, platform::Value(), [&](const platform::Notification& n) {
        EXPECT_TRUE(n.userInfo.isNull());
        auto held =
            std::dynamic_pointer_cast<THEditedImage>(n.object[THImageEditInstance::kSaveFilterImageKey].object());
        if (held) announced = held->image();
      });
  auto result = capturetest::gradient(30, 40);
  flow->saveEditFilter(*filter, result);
  // The delegate and the notification are checked before any pump, so both happen inside
  // saveEditFilter. Both stack references are cleared at once, while home is empty only after the
  // pump.
  EXPECT_EQ(log->selects, 1);
  EXPECT_EQ(log->selected, result);
  EXPECT_EQ(announced, result);
  // The top one goes without animation, the camera under it with.
  EXPECT_EQ(picker->dismissalAnimated(), std::optional<bool>(false));
  EXPECT_EQ(cameraNav->dismissalAnimated(), std::optional<bool>(true));
  EXPECT_FALSE(flow->mCameraPickerCtrl());
  EXPECT_FALSE(flow->mAlbumPickerCtrl());
  tester.pump(1);
  EXPECT_FALSE(home->presentedViewController());

  // A nil picture still reaches the delegate, and nothing is announced.
  announced.reset();
  // Saved again through the filter screen the test still holds after the flow has closed, now with
  // a null picture.
  flow->saveEditFilter(*filter, nullptr);
  EXPECT_EQ(log->selects, 2);
  EXPECT_FALSE(log->selected);
  EXPECT_FALSE(announced);
}

TEST_F(EditFlowTest, CancellingTheLibraryOverTheCameraKeepsTheCameraAndTellsTheCaller) {
  const auto homeFrame = home->view()->frame();
  flow->selectImage(true, false);
  tester.pump(1);
  auto cameraNav = flow->mCameraPickerCtrl();
  flow->didClickSelectAlbumPhoto(*flow->mCameraCtrl());
  tester.pump(1);
  flow->mAlbumPickerCtrl()->cancel();
  tester.pump(1);
  // Cancelling the library counts as a cancel for the caller even though the camera stays up with
  // nothing over it.
  EXPECT_EQ(log->cancels, 1);
  EXPECT_EQ(home->presentedViewController(), cameraNav);
  EXPECT_FALSE(cameraNav->presentedViewController());
  // A photo the camera could not give leaves the camera up and tells nobody.
  flow->didSelectCameraWithAvCamera(*flow->mCameraCtrl(), nullptr);
  EXPECT_TRUE(tester.findByText(THImageEditInstance::kPickFailedTip));
  EXPECT_EQ(cameraNav->viewControllers().size(), 1u);
  flow->cancelSelectCameraWithAvCamera(*flow->mCameraCtrl());
  tester.pump(1);
  EXPECT_EQ(log->cancels, 2);
  EXPECT_FALSE(home->presentedViewController());
  EXPECT_FALSE(flow->mCameraCtrl());
  // The screen moved up for the camera on this system is back where it was.
  EXPECT_EQ(home->view()->frame(), homeFrame);
}

TEST_F(EditFlowTest, ANilDelegateKeepsThePreviousOneAndClipTypesGiveTheirAspects) {
  // An empty weak pointer leaves the fixture's log in place, while a live delegate replaces it.
  flow->setSelectDelegate(std::weak_ptr<THSelectImageDelegate>());
  EXPECT_EQ(flow->selectDelegate(), log);
  auto other = std::make_shared<FlowLog>();
  flow->setSelectDelegate(other);
  EXPECT_EQ(flow->selectDelegate(), other);
  // Types 0, 1 and 2 give 1.338, 1.0 and 0.75. Type 7 also gives 1.0.
  for (auto [type, aspect] : {std::pair{0, 1.338f}, std::pair{1, 1.0f}, std::pair{2, 0.75f}, std::pair{7, 1.0f}}) {
    EXPECT_FLOAT_EQ(THImageEditInstance::getWidthDivHeightValueFromClipType(type), aspect);
  }
}

}  // namespace
