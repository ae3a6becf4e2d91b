// The crop screen: the window for each aspect, the picture covering it centred, zoom limits, the
// confirmed square, cancel, and the screen as it looks.

#include <gtest/gtest.h>

#include "app/photos/capturetests/CaptureTestSupport.h"
#include "app/photos/clip/SNSClipViewController.h"
#include "platform/testing/GoldenImage.h"
#include "platform/testing/TestSupport.h"
#include "platform/ui/Screen.h"
#include "platform/ui/UITester.h"
#include "platform/ui/ViewRenderer.h"
#include "platform/ui/Window.h"

namespace {

using platform::Rect;

// ClipLog keeps every confirmed image in order and counts cancels, so the test can check exactly
// one save or one cancel.
class ClipLog : public SNSClipViewControllerDelegate {
 public:
  void clipControllerSaveImage(SNSClipViewController&, const std::shared_ptr<platform::Image>& image) override {
    saved.push_back(image);
  }
  void cancelClipImageInController(SNSClipViewController&) override { ++cancels; }
  std::vector<std::shared_ptr<platform::Image>> saved;
  int cancels = 0;
};

class ClipScreenTest : public ::testing::Test {
 protected:
  // The same picture is set as both the shown image and the clip image. Pumping after installing
  // the screen as root lets layout run, so the frames read afterwards are final.
  std::shared_ptr<SNSClipViewController> show(const std::shared_ptr<platform::Image>& picture, float aspect) {
    auto screen = std::make_shared<SNSClipViewController>();
    screen->setMShowImage(picture);
    screen->setMClipImage(picture);
    screen->setWidthDivHeightValue(aspect);
    screen->setMClipDelegate(log);
    tester.setRootViewController(screen);
    tester.pump();
    return screen;
  }

  platform::UITester tester;
  std::shared_ptr<ClipLog> log = std::make_shared<ClipLog>();
};

TEST_F(ClipScreenTest, TheWindowKeepsItsAspectAboveTheBar) {
  struct Case {
    float aspect;
    double height;
  };
  // The window is always 280 wide at x = 20, and its height is 280 / aspect. For example, an
  // aspect of 0.75 gives about 373.33 points.
  for (const Case& c : {Case{1.338f, 280 / 1.338f}, Case{0.75f, 280 / 0.75f}, Case{1.0f, 280}}) {
    SCOPED_TRACE(c.aspect);
    auto screen = show(capturetest::gradient(800, 600), c.aspect);
    const double viewHeight = screen->view()->frame().size.height;
    const Rect window = screen->mClipView()->frame();
    EXPECT_DOUBLE_EQ(window.origin.x, 20);
    EXPECT_DOUBLE_EQ(window.size.width, 280);
    EXPECT_NEAR(window.size.height, c.height, 1e-3);
    // The window is centred vertically in the view minus the 58-point bar at the bottom.
    EXPECT_NEAR(window.origin.y, (viewHeight - 58 - c.height) * 0.5, 1e-3);
    EXPECT_EQ(screen->clipImgView()->frame(), window);
  }
}

TEST_F(ClipScreenTest, ThePictureCoversTheWindowCentredAndConfirmsItsCentre) {
  auto screen = show(capturetest::gradient(800, 600), 1.0f);
  auto scroll = screen->mClipView()->mShowImageView();
  ASSERT_TRUE(scroll);
  // The 800 × 600 picture is scaled so its height covers the 280-point window: 800 × 280 / 600 =
  // 373.333 wide. Centring it gives an offset of (373.333 − 280) / 2 = 46.667.
  EXPECT_NEAR(scroll->contentSize().width, 373.333, 1e-3);
  EXPECT_NEAR(scroll->contentSize().height, 280, 1e-9);
  EXPECT_NEAR(scroll->contentOffset().x, 46.667, 1e-3);
  EXPECT_DOUBLE_EQ(scroll->contentOffset().y, 0);
  // The picture is not clipped to the scroll view, so the parts outside the window still show.
  EXPECT_FALSE(scroll->clipsToBounds());

  ASSERT_TRUE(tester.tap(screen->confirmButton()));
  ASSERT_EQ(log->saved.size(), 1u);
  const auto& square = log->saved[0];
  EXPECT_EQ(square->pixelWidth(), 600);
  EXPECT_EQ(square->pixelHeight(), 600);
  // The centred 600 × 600: its left column is column 100 of the picture, its right column 699.
  const auto picture = capturetest::gradient(800, 600);
  for (auto [x, sx] : {std::pair{0, 100}, std::pair{599, 699}, std::pair{300, 400}}) {
    SCOPED_TRACE(x);
    EXPECT_NEAR(square->pixelAt(x, 300).r, picture->pixelAt(sx, 300).r, 2);
  }
  // Green running from 0 at the top to 255 at the bottom shows that the square spans the picture's
  // full height.
  EXPECT_NEAR(square->pixelAt(0, 0).g, 0, 2);
  EXPECT_NEAR(square->pixelAt(0, 599).g, 255, 2);

  ASSERT_TRUE(tester.tap(screen->cancelButton()));
  EXPECT_EQ(log->cancels, 1);
}

TEST_F(ClipScreenTest, ASmallPictureIsEnlargedToCoverAndZoomStaysWithinItsLimits) {
  auto screen = show(capturetest::gradient(100, 100), 1.0f);
  auto scroll = screen->mClipView()->mShowImageView();
  // A 100 × 100 picture is enlarged to 280 × 280 so that it still covers the window at a zoom of
  // 1.
  EXPECT_DOUBLE_EQ(scroll->contentSize().width, 280);
  EXPECT_DOUBLE_EQ(scroll->contentSize().height, 280);
  EXPECT_EQ(scroll->minimumZoomScale(), 1.0);
  EXPECT_EQ(scroll->maximumZoomScale(), 5.0);
  // Touches anywhere on the container drive the picture.
  EXPECT_EQ(screen->mClipView()->hitTest(platform::Point{1, 1}, nullptr), scroll);
  // The pinches go far past both limits (×20 and ×0.01), so the zoom is expected to settle at
  // exactly 5 and then at 1.
  ASSERT_TRUE(tester.pinch(scroll, 20));
  tester.pumpAndSettle();
  EXPECT_NEAR(scroll->zoomScale(), 5.0, 1e-6);
  ASSERT_TRUE(tester.pinch(scroll, 0.01));
  tester.pumpAndSettle();
  EXPECT_NEAR(scroll->zoomScale(), 1.0, 1e-6);
  // Zoomed in twice: the confirmed part is a quarter of the picture's area, from its top left.
  scroll->setZoomScale(2.0);
  scroll->setContentOffset(platform::Point{0, 0});
  ASSERT_TRUE(tester.tap(screen->confirmButton()));
  ASSERT_EQ(log->saved.size(), 1u);
  EXPECT_EQ(log->saved[0]->pixelWidth(), 50);
  EXPECT_EQ(log->saved[0]->pixelHeight(), 50);
}

TEST_F(ClipScreenTest, TheCropScreenAsItLooks) {
  show(capturetest::gradient(800, 600), 0.75f);
  auto shot = platform::ViewRenderer::imageOfScreen(1);
  ASSERT_TRUE(shot);
  platform::testing::expectMatchesGolden(*shot,
                                         platform::testing::sourceDir() / "app/photos/capturetests/goldens/crop.png");
}

}  // namespace
