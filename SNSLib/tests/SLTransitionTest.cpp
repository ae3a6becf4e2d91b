/*
 * Tests the debug-argument singleton and the view-controller transition helpers under a UITester.
 * The transition tests read the animation stored on the key window's layer under "transition",
 * then pump the tester clock to see when touch blocking ends and completions fire. The screenshot
 * tests capture the root view at scale 1 and check the two-screen container each slide builds and
 * then removes.
 */
#include <gtest/gtest.h>

#include "SNSLib/Foundation/THSetArgDebug.h"
#include "SNSLib/UI/UIViewControllerTransition.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Application.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TransitionAnimation.h"
#include "platform/ui/UITester.h"
#include "platform/ui/Window.h"

using platform::Rect;
using T = UIViewControllerTransition;

// resetForTesting clears the shared state so values start at zero and don't leak into other tests.
// Getting the same pointer twice shows there is one shared object.
TEST(THSetArgDebugTest, StartsAtZeroAndKeepsWhatIsSet) {
  THSetArgDebug::resetForTesting();
  auto args = THSetArgDebug::shareSetArg();
  EXPECT_EQ(args, THSetArgDebug::shareSetArg());
  EXPECT_EQ(args->currentKynDevelopment(), 0);
  EXPECT_EQ(args->currentUploadDevelopment(), 0);
  args->setCurrentKynDevelopment(2);
  args->setCurrentUploadDevelopment(1);
  EXPECT_EQ(THSetArgDebug::shareSetArg()->currentKynDevelopment(), 2);
  EXPECT_EQ(THSetArgDebug::shareSetArg()->currentUploadDevelopment(), 1);
  THSetArgDebug::resetForTesting();
}

namespace {

class TransitionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = std::make_shared<platform::ViewController>();
    tester_.setRootViewController(root_);
    root_->view()->setBackgroundColor(platform::Color::whiteColor());
  }
  platform::UITester tester_;
  std::shared_ptr<platform::ViewController> root_;
};

}  // namespace

// Presenting with push blocks interaction for twice the duration. At 0.31 s of a 0.3 s transition
// it is still blocked; by 0.61 s it is released and the completion has run exactly once.
TEST_F(TransitionTest, PushPresentIgnoresTouchesForTwiceTheDurationThenCallsBack) {
  auto app = platform::Application::sharedApplication();
  auto modal = std::make_shared<platform::ViewController>();
  int calls = 0;
  T::presentModalViewController(*root_, modal, platform::TransitionAnimation::kSubtypeFromRight, 0.3, [&] { ++calls; });
  EXPECT_EQ(root_->presentedViewController(), modal);
  auto animation = std::dynamic_pointer_cast<platform::TransitionAnimation>(
      app->keyWindow()->layer()->animationForKey("transition"));
  ASSERT_TRUE(animation);
  EXPECT_EQ(animation->type(), "push");
  EXPECT_EQ(animation->subtype(), "fromRight");
  EXPECT_DOUBLE_EQ(animation->duration(), 0.3);
  EXPECT_TRUE(app->isIgnoringInteractionEvents());
  tester_.pump(0.31);
  EXPECT_TRUE(app->isIgnoringInteractionEvents());
  EXPECT_EQ(calls, 0);
  tester_.pump(0.3);
  EXPECT_FALSE(app->isIgnoringInteractionEvents());
  EXPECT_EQ(calls, 1);
  tester_.pump(1);
  EXPECT_EQ(calls, 1);

  // Dismissing with a fade removes the presented controller at once and puts a fade-type animation
  // under the same key.
  T::dismissModalViewControllerWithFade(*root_, 0.2, [&] { ++calls; });
  EXPECT_FALSE(root_->presentedViewController());
  auto fade = std::dynamic_pointer_cast<platform::TransitionAnimation>(
      app->keyWindow()->layer()->animationForKey("transition"));
  ASSERT_TRUE(fade);
  EXPECT_EQ(fade->type(), "fade");
  tester_.pump(0.5);
  EXPECT_EQ(calls, 2);
  EXPECT_FALSE(app->isIgnoringInteractionEvents());
}

TEST_F(TransitionTest, ScreenshotSlideMovesOneScreenWidthAndCleansUp) {
  // Scale 1 makes the screenshot 320 pixels wide, the root view's width in points.
  platform::Screen::mainScreen()->setScale(1);
  auto shot = T::screenShot(*root_);
  ASSERT_TRUE(shot);
  EXPECT_EQ(shot->pixelWidth(), 320);
  struct Case {
    bool from;
    int32_t direction;
    double startX, endX;
  } cases[] = {{true, 1, 0, -320}, {true, 0, -320, 0}, {false, 2, 0, -320}, {false, 0, -320, 0}};
  for (auto c : cases) {
    std::optional<bool> finished;
    auto done = [&](bool f) { finished = f; };
    if (c.from) {
      T::transitionFromDirection(*root_, c.direction, shot, done);
    } else {
      T::transitionToDirection(*root_, c.direction, shot, done);
    }
    ASSERT_EQ(root_->view()->subviews().size(), 1u);
    auto container = root_->view()->subviews()[0];
    EXPECT_EQ(container->frame(), (Rect{c.endX, 0, 640, 480}));  // the model value moves at once
    EXPECT_EQ(container->subviews().size(), 2u);
    // The container is two screens (640) wide, and its second child fills the right half starting
    // at x 320.
    EXPECT_EQ(container->subviews()[1]->frame(), (Rect{320, 0, 320, 480}));
    // The completion comes between 0.32 and 0.34 s and removes the container, leaving the root
    // view empty for the next case.
    tester_.pump(0.32);
    EXPECT_FALSE(finished.has_value());
    tester_.pump(0.02);
    EXPECT_EQ(finished, true);
    EXPECT_TRUE(root_->view()->subviews().empty());
  }
}
