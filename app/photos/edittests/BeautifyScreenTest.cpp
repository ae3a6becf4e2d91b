// The beautify screen over the edit history: the layout record's picture frames, the one slider
// of two adjustments, the rendering after the entrance, the long press, confirm and cancel, and
// the screen as it looks.

#include <gtest/gtest.h>

#include "app/photos/beautify/BeautifyViewController.h"
#include "app/photos/beautify/UIManager.h"
#include "app/photos/capturetests/CaptureTestSupport.h"
#include "app/photos/history/ImageEditHistoryManager.h"
#include "app/photos/imaging/ImageBeautifyManager.h"
#include "platform/graphics/Image.h"
#include "platform/testing/Gate.h"
#include "platform/testing/GoldenImage.h"
#include "platform/testing/TestSupport.h"
#include "platform/ui/Application.h"
#include "platform/ui/LongPressGestureRecognizer.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/UITester.h"
#include "platform/ui/ViewRenderer.h"

namespace {

using platform::Rect;

TEST(BeautifyLayout, RectWithImageFitsOrFillsTheScreen) {
  struct Case {
    double w, h;
    Rect expected;
  };
  // With a 320 by 480 screen: 640 by 960 halves to fill it; 300 by 450 stays and is centred at
  // (10, 15); 1000 by 500 scales by 0.32 to 320 by 160 at y = (480 - 160) / 2 = 160; and 600 by
  // 1200 scales by 0.4 to 240 by 480 at x = 40.
  const std::vector<Case> cases = {
      {640, 960, Rect(0, 0, 320, 480)},     // screen-shaped and large: fills (scale 0.5)
      {300, 450, Rect(10, 15, 300, 450)},   // screen-shaped but small: never enlarged
      {1000, 500, Rect(0, 160, 320, 160)},  // wide: fits
      {320, 480, Rect(0, 0, 320, 480)},    {600, 1200, Rect(40, 0, 240, 480)},  // ratio 0.5: outside the band, fits
      {0, 0, Rect(160, 240, 0, 0)},                                             // nothing: a point in the middle
  };
  for (const auto& c : cases) {
    const Rect r = UIManager::rectWithSize(c.w, c.h);
    EXPECT_NEAR(r.origin.x, c.expected.origin.x, 1e-9) << c.w << "x" << c.h;
    EXPECT_NEAR(r.origin.y, c.expected.origin.y, 1e-9) << c.w << "x" << c.h;
    EXPECT_NEAR(r.size.width, c.expected.size.width, 1e-9) << c.w << "x" << c.h;
    EXPECT_NEAR(r.size.height, c.expected.size.height, 1e-9) << c.w << "x" << c.h;
  }
  // rectWithImage gives the same answers from a picture's size, and a null picture counts as
  // empty.
  EXPECT_EQ(UIManager::rectWithImage(nullptr), Rect(160, 240, 0, 0));
  EXPECT_EQ(UIManager::rectWithImage(capturetest::solid(640, 960, 1, 2, 3)), Rect(0, 0, 320, 480));
  // Values of the shared UIManager, read without any screen opened in this test.
  EXPECT_EQ(UIManager::Instance().getEditToolBarHeight(), 40);
  EXPECT_EQ(UIManager::Instance().getImageRect(), Rect(0, 0, 0, 0));
  EXPECT_EQ(UIManager::Instance().editTabAnimation(), 2);
}

class BeautifyScreenTest : public ::testing::Test {
 protected:
  void TearDown() override { BeautifyViewController::setRenderWaiterForTesting(nullptr); }
  std::shared_ptr<BeautifyViewController> open() {
    // Each opening sets a 320 by 480 screen, pushes a history node with a new 160 by 200 gradient,
    // and sets the frame the beautify screen enters from.
    platform::Screen::mainScreen()->setBounds(Rect(0, 0, 320, 480));
    picture = capturetest::gradient(160, 200);
    ImageEditHistoryManager::Instance().pushNode(std::make_shared<ImageEditHistoryNode>(1), picture);
    UIManager::Instance().setImageRect(Rect(20, 40, 280, 350));
    // The editing screens run full screen, the status bar hidden.
    platform::Application::sharedApplication()->setStatusBarHidden(true);
    root = std::make_shared<platform::ViewController>();
    nav = std::make_shared<platform::NavigationController>(root);
    nav->setNavigationBarHidden(true, false);
    // The root is shown and pumped before the beautify screen is pushed on top of it without
    // animation.
    tester.setRootViewController(nav);
    tester.pump();
    auto screen = std::make_shared<BeautifyViewController>();
    nav->pushViewController(screen, false);
    tester.pump();
    return screen;
  }
  bool rendered(const std::shared_ptr<BeautifyViewController>& s) {
    // Done once a result exists and no rendering runs, waiting at most 30 seconds.
    return tester.waitUntil([&] { return s->resultImage() && !s->rendering(); }, std::chrono::seconds(30));
  }
  void slideTo(const std::shared_ptr<BeautifyViewController>& s, double value) {
    s->slider()->setValue(value);
    // ValueChanged is sent by hand after setValue, standing for a drag.
    s->slider()->sendActionsForControlEvents(platform::ControlEvents::ValueChanged);
  }

  platform::UITester tester;
  std::shared_ptr<platform::Image> picture;
  std::shared_ptr<platform::ViewController> root;
  std::shared_ptr<platform::NavigationController> nav;
};

TEST_F(BeautifyScreenTest, EntersFromTheResingFrameAndRendersAfterTheEntrance) {
  // The rendering is held while the screen is looked at during it.
  platform::testing::Gate gate;
  BeautifyViewController::setRenderWaiterForTesting(gate.waiter());
  auto screen = open();
  // Before the entrance ends, both adjustments are at 50 of 100, whiten is selected, and no
  // rendering has started.
  EXPECT_EQ(screen->image(), picture);
  EXPECT_EQ(screen->whiten(), 50);
  EXPECT_EQ(screen->smooth(), 50);
  EXPECT_TRUE(screen->buttonWhiten()->isSelected());
  EXPECT_EQ(screen->slider()->maximumValue(), 100);
  EXPECT_EQ(screen->slider()->value(), 50);
  EXPECT_FALSE(screen->rendering());
  tester.pump(BeautifyViewController::kMoveSeconds + 0.01);
  // After the entrance the picture takes the top 395 points and the 85-point toolbar takes the
  // rest of the 480; the held rendering keeps the slider disabled.
  EXPECT_EQ(screen->imageView()->frame(), Rect(0, 0, 320, 395));
  EXPECT_EQ(screen->toolbar()->frame(), Rect(0, 395, 320, 85));
  EXPECT_TRUE(screen->rendering());
  EXPECT_FALSE(screen->slider()->isEnabled());
  gate.open();
  ASSERT_TRUE(rendered(screen));
  EXPECT_TRUE(screen->slider()->isEnabled());
  EXPECT_FALSE(screen->indicator()->isAnimating());
  EXPECT_EQ(screen->imageView()->image(), screen->resultImage());
  // The long press shows the unedited picture while the finger stays.
  ASSERT_TRUE(tester.longPress(screen->imageView(), 0.5));
  EXPECT_EQ(screen->imageView()->image(), screen->resultImage());
}

TEST_F(BeautifyScreenTest, TheSliderKeepsEachAdjustmentsValue) {
  auto screen = open();
  tester.pump(BeautifyViewController::kMoveSeconds + 0.01);
  ASSERT_TRUE(rendered(screen));
  ASSERT_TRUE(tester.tap(screen->buttonWhiten()));
  tester.pump(BeautifyViewController::kSwitchSeconds + 0.01);
  // Whiten and smooth each move the toolbar's background to their own position, -170 and -111.
  EXPECT_EQ(screen->toolbarBG()->frame(), Rect(-170, 0, 600, 85));
  slideTo(screen, 80);
  EXPECT_EQ(screen->whiten(), 80);
  ASSERT_TRUE(rendered(screen));
  ASSERT_TRUE(tester.tap(screen->buttonSmooth()));
  // The slider takes no touches while the switch animates, and afterwards it shows the smooth
  // value, still 50.
  EXPECT_FALSE(screen->slider()->isUserInteractionEnabled());
  tester.pump(BeautifyViewController::kSwitchSeconds + 0.01);
  EXPECT_TRUE(screen->buttonSmooth()->isSelected());
  EXPECT_FALSE(screen->buttonWhiten()->isSelected());
  EXPECT_EQ(screen->toolbarBG()->frame(), Rect(-111, 0, 600, 85));
  EXPECT_EQ(screen->slider()->value(), 50);
  EXPECT_TRUE(screen->slider()->isUserInteractionEnabled());
  slideTo(screen, 20);
  EXPECT_EQ(screen->smooth(), 20);
  EXPECT_EQ(screen->whiten(), 80);
  ASSERT_TRUE(rendered(screen));
  ASSERT_TRUE(tester.tap(screen->buttonWhiten()));
  tester.pump(BeautifyViewController::kSwitchSeconds + 0.01);
  // Back on whiten the slider shows 80 again, so each adjustment keeps its own value.
  EXPECT_EQ(screen->slider()->value(), 80);
}

TEST_F(BeautifyScreenTest, OverlappingRenderingsShowTheLatestChoice) {
  // The entrance rendering (whiten 50) is held until the slider has moved twice.
  platform::testing::Gate gate;
  BeautifyViewController::setRenderWaiterForTesting(gate.waiter());
  auto screen = open();
  tester.pump(BeautifyViewController::kMoveSeconds + 0.01);
  ASSERT_TRUE(screen->rendering());
  slideTo(screen, 90);
  slideTo(screen, 70);
  // The waiter is cleared before the gate opens, so only the held entrance rendering waits and the
  // later ones run freely.
  BeautifyViewController::setRenderWaiterForTesting(nullptr);
  gate.open();
  ASSERT_TRUE(rendered(screen));
  auto expected = photos::ImageBeautifyManager::sharedManager().beautifyImage(picture, 70, 50);
  ASSERT_TRUE(expected && screen->resultImage());
  // The shown result must match the manager's rendering for 70 and 50 byte for byte as PNG, so
  // neither the earlier choice of 90 nor the held 50 wins.
  EXPECT_EQ(*screen->resultImage()->pngData(), *expected->pngData());
  EXPECT_EQ(screen->imageView()->image(), screen->resultImage());
}

TEST_F(BeautifyScreenTest, ConfirmPushesABeautifyStepOnlyOnceSomethingWasRendered) {
  auto& history = ImageEditHistoryManager::Instance();
  auto early = open();
  // Confirmed while the bar still slides in (its button is not under the finger yet).
  early->confirmButton()->sendActionsForControlEvents(platform::ControlEvents::TouchUpInside);
  tester.pump(BeautifyViewController::kMoveSeconds + 0.01);
  tester.pump();
  EXPECT_FALSE(early->rendering());
  // Confirming before anything rendered still leaves the screen but adds no step: the one step is
  // the node open() pushed, and no rendering starts afterwards.
  EXPECT_EQ(history.getTotalSteps(), 1);
  EXPECT_EQ(nav->topViewController(), root);

  // Cleared so the following counts start again from open()'s node.
  history.clearHistory();
  auto screen = open();
  tester.pump(BeautifyViewController::kMoveSeconds + 0.01);
  ASSERT_TRUE(rendered(screen));
  ASSERT_TRUE(tester.tap(screen->confirmButton()));
  tester.pump(BeautifyViewController::kMoveSeconds + 0.01);
  tester.pump();
  // open()'s node plus the beautify step, whose picture is the screen's result.
  ASSERT_EQ(history.getTotalSteps(), 2);
  EXPECT_EQ(history.getCurrentNode()->getOperation(), ImageEditHistoryNode::kOperationBeautify);
  EXPECT_EQ(history.getCurrentImage(), screen->resultImage());
  EXPECT_EQ(nav->topViewController(), root);

  // Cancel leaves the history alone and shows the picture again on its way out.
  auto cancelled = open();
  tester.pump(BeautifyViewController::kMoveSeconds + 0.01);
  ASSERT_TRUE(rendered(cancelled));
  ASSERT_TRUE(tester.tap(cancelled->cancelButton()));
  // Cancel swaps the original picture back in at once, and after the exit the view is back at the
  // entry frame (20, 40, 280, 350).
  EXPECT_EQ(cancelled->imageView()->image(), cancelled->image());
  tester.pump(BeautifyViewController::kMoveSeconds + 0.01);
  tester.pump();
  EXPECT_EQ(history.getTotalSteps(), 3);  // the step open() pushed, nothing more
  EXPECT_EQ(cancelled->imageView()->frame(), Rect(20, 40, 280, 350));
}

TEST_F(BeautifyScreenTest, TheScreenAsItLooks) {
  auto screen = open();
  tester.pump(BeautifyViewController::kMoveSeconds + 0.01);
  ASSERT_TRUE(rendered(screen));
  // A further second is pumped before the screen is captured and compared with the stored golden
  // picture.
  tester.pump(1);
  auto shot = platform::ViewRenderer::imageOfScreen();
  ASSERT_TRUE(shot);
  platform::testing::expectMatchesGolden(*shot,
                                         platform::testing::sourceDir() / "app/photos/edittests/goldens/beautify.png");
}

}  // namespace
