/*
 * Drives SLTipView inside a UITester window. Each test builds a tip over a 320 × 480 parent with
 * create, calls show to lay it out and attach it, then advances the tester clock with pump to
 * watch timed closing and fading. Expected frames follow one scheme: a 12-point inset on every
 * side, a 100-point minimum inner width and a 20-point minimum inner height. They are computed
 * from measured text sizes rather than fixed numbers, and one test compares a rendered screen
 * against a stored golden picture.
 */
#include <gtest/gtest.h>

#include <thread>

#include "SNSLib/UI/SLTipView.h"
#include "platform/graphics/Font.h"
#include "platform/testing/GoldenImage.h"
#include "platform/testing/TestSupport.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "platform/ui/TextMeasurer.h"
#include "platform/ui/UITester.h"
#include "platform/ui/ViewRenderer.h"
#include "platform/ui/Window.h"

using platform::Color;
using platform::Rect;
using platform::View;

namespace {

// Each test gets a fresh UITester and a parent view already added to its window, so a shown tip
// has a superview that is on screen.
class SLTipViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    parent_ = std::make_shared<View>(Rect{0, 0, 320, 480});
    tester_.window()->addSubview(parent_);
  }
  static platform::Size textSize(const std::string& text) {
    // Measures in the system font at SLTipView::kFontSize, the size the tests expect the message
    // label to use.
    return platform::TextMeasurer::sizeOfText(text, platform::Font::systemFont(SLTipView::kFontSize), 0, 1);
  }
  platform::UITester tester_;
  std::shared_ptr<View> parent_;
};

// A sample screen: a title bar, a few rows of text and a coloured card.
std::shared_ptr<View> sampleScreen() {
  auto screen = std::make_shared<View>(Rect{0, 0, 320, 480});
  screen->setBackgroundColor(Color::hex(0xF4EFEA));
  auto bar = std::make_shared<View>(Rect{0, 0, 320, 44});
  bar->setBackgroundColor(Color::hex(0xE86A7A));
  auto title = std::make_shared<platform::Label>(Rect{120, 10, 80, 24});
  title->setText("我们的家");
  title->setTextColor(Color::whiteColor());
  title->setBackgroundColor(Color::clear());
  bar->addSubview(title);
  screen->addSubview(bar);
  for (int i = 0; i < 6; ++i) {
    // Rows start at y 64 and are 56 apart and 44 tall, which leaves 12-point gaps between them.
    auto row = std::make_shared<platform::Label>(Rect{16, 64.0 + i * 56, 288, 44});
    row->setText(i % 2 ? "纪念日" : "恋爱记录");
    row->setBackgroundColor(Color::whiteColor());
    screen->addSubview(row);
  }
  return screen;
}

}  // namespace

// The mode comes from the inputs: a spinner with no text gives loading, a spinner plus text gives
// loading-text, and no spinner gives text even when there is no message. Tips from create default
// to a 2 s duration and a 0.5 s minimum show time, while a default-constructed tip has zero for
// both.
TEST_F(SLTipViewTest, ModeFollowsMessageAndSpinner) {
  EXPECT_EQ(SLTipView::create("失败", false, parent_, true)->mode(), SLTipView::kModeText);
  EXPECT_EQ(SLTipView::create(std::nullopt, true, parent_, false)->mode(), SLTipView::kModeLoading);
  EXPECT_EQ(SLTipView::create("正在加载...", true, parent_, false)->mode(), SLTipView::kModeLoadingText);
  EXPECT_EQ(SLTipView::create(std::nullopt, false, parent_, false)->mode(), SLTipView::kModeText);
  auto tip = SLTipView::create("x", false, parent_, true);
  EXPECT_EQ(tip->duration(), 2.0);
  EXPECT_EQ(tip->minShowTime(), 0.5);
  SLTipView plain;
  EXPECT_EQ(plain.duration(), 0);
  EXPECT_EQ(plain.minShowTime(), 0);
}

TEST_F(SLTipViewTest, GeometryPerMode) {
  // Text only, narrower than 100 points: a 124-point panel, label centred in the inner width.
  auto text = SLTipView::create("OK", false, parent_, false);
  text->show();
  auto ts = textSize("OK");
  ASSERT_LT(ts.width, 100);
  // The inner width is max(text width, 100), so 100 + 12 + 12 = 124.
  EXPECT_EQ(text->bounds().size.width, 124);
  EXPECT_EQ(text->bounds().size.height, std::max(ts.height, 20.0) + 24);
  // The label is centred in the 100-point inner width and then moved by the 12-point inset; for
  // example, text 30 wide sits at x = 35 + 12 = 47.
  EXPECT_EQ(text->messageLabel()->frame(), (Rect{(100 - ts.width) / 2 + 12, 12, ts.width, ts.height}));
  EXPECT_EQ(text->center(), parent_->center());
  EXPECT_EQ(text->superview(), parent_);
  EXPECT_FALSE(text->loadingIndicator());

  // Spinner and a long text: the text sets the width; the label sits below the spinner.
  std::string longText = "网络不给力，请稍后再试一次吧";
  auto both = SLTipView::create(longText, true, parent_, false);
  both->show();
  auto ls = textSize(longText);
  auto spinner = both->loadingIndicator();
  ASSERT_TRUE(spinner);
  double iw = spinner->frame().size.width, ih = spinner->frame().size.height;
  EXPECT_GT(ls.width, 100);
  // Here the text is wider than 100, so it sets the inner width. The height stacks the spinner, a
  // 10-point gap and the text, plus 24 for the insets.
  EXPECT_EQ(both->bounds().size, (platform::Size{ls.width + 24, std::max(ih + 10 + ls.height, 20.0) + 24}));
  EXPECT_EQ(spinner->frame().origin, (platform::Point{(ls.width - iw) / 2 + 12, 12}));
  // The label's y is the 12-point inset plus the spinner height plus the 10-point gap, hence ih +
  // 22.
  EXPECT_EQ(both->messageLabel()->frame(), (Rect{12, ih + 22, ls.width, ls.height}));
  EXPECT_TRUE(spinner->isAnimating());

  // Spinner only: centred in the 124 x 44 panel.
  auto spin = SLTipView::create(std::nullopt, true, parent_, false);
  spin->show();
  // With no text the inner box is the 100 × 20 minimum, giving 124 × 44, and the spinner sits at
  // its centre (62, 22).
  EXPECT_EQ(spin->bounds().size, (platform::Size{124, 44}));
  EXPECT_EQ(spin->loadingIndicator()->center(), (platform::Point{62, 22}));
  EXPECT_FALSE(spin->messageLabel());

  // Finish icon and text (nothing in the app asks for it, the layout is there).
  auto finish = SLTipView::create("完成", false, parent_, false);
  finish->setShowFinish(true);
  finish->setMode(SLTipView::kModeFinish);
  finish->show();
  // The finish layout measures text at kFinishFontSize, not kFontSize.
  auto fs = platform::TextMeasurer::sizeOfText("完成", platform::Font::systemFont(SLTipView::kFinishFontSize), 0, 1);
  ASSERT_TRUE(finish->finishImageView());
  EXPECT_EQ(finish->finishImageView()->frame(), (Rect{12, 12, 35, 35}));
  // The label's x is the 12 inset plus the 35-point icon plus a 10-point gap, which is 57.
  EXPECT_EQ(finish->messageLabel()->frame(), (Rect{57, 18.5, fs.width, fs.height}));
  // The width counts the 35-point icon and 10-point gap before the text, with a floor of 100; the
  // height is 35 + 24 = 59, set by the icon.
  EXPECT_EQ(finish->bounds().size, (platform::Size{std::max(45 + fs.width, 100.0) + 24, 59}));

  // Every panel: black at 0.8 with round corners, centred in the tip.
  for (const auto& tip : {text, both, spin}) {
    EXPECT_EQ(tip->backgroundView()->alpha(), 0.8);
    EXPECT_EQ(tip->backgroundView()->layer()->cornerRadius(), 12);
    EXPECT_EQ(tip->backgroundView()->frame(), tip->bounds());
  }
}

// With a mask, the tip takes its parent's whole frame, and the panel and content sit at the
// parent-local centre (160, 230) of the 320 × 460 frame, so the custom point is ignored. Without a
// mask, the custom point sets the tip's own centre directly.
TEST_F(SLTipViewTest, MaskCoversTheParentAndCustomCentreMovesTheTip) {
  parent_->setFrame(Rect{0, 20, 320, 460});
  auto masked = SLTipView::create("等待", true, parent_, false);
  masked->setNeedsMask(true);
  masked->setCustomCenter(true);
  masked->setCenterPoint({10, 10});
  masked->show();
  EXPECT_EQ(masked->frame(), parent_->frame());
  EXPECT_EQ(masked->backgroundView()->center(), (platform::Point{160, 230}));
  EXPECT_EQ(masked->contentView()->center(), masked->backgroundView()->center());

  auto placed = SLTipView::create("好", false, parent_, false);
  placed->setCustomCenter(true);
  placed->setCenterPoint({160, 90});
  placed->show();
  EXPECT_EQ(placed->center(), (platform::Point{160, 90}));
}

// A close before the 0.5 s minimum is deferred. The tip is shown at 0 and closed at 0.1; it still
// shows at 0.49 and has begun fading by 0.51. isShowing turns false when the fade starts, but the
// view leaves its parent only after the fade, and then the message and panel are dropped.
TEST_F(SLTipViewTest, CloseWaitsForTheMinimumShowTime) {
  auto tip = SLTipView::create(std::nullopt, true, parent_, false);
  tip->show();
  tester_.pump(0.1);
  tip->close();
  EXPECT_TRUE(tip->isShowing());
  tester_.pump(0.39);
  EXPECT_TRUE(tip->isShowing());
  tester_.pump(0.02);
  EXPECT_FALSE(tip->isShowing());  // the fade has begun
  EXPECT_EQ(tip->superview(), parent_);
  tester_.pump(0.5);
  EXPECT_FALSE(tip->superview());
  EXPECT_FALSE(tip->message());
  EXPECT_FALSE(tip->backgroundView());
  // Closing twice, or a tip never shown, does nothing.
  tip->close();
  SLTipView().close();
}

// With auto close on, the fade starts once the duration has passed (1.0 s here), and the tip is
// detached after the fade.
TEST_F(SLTipViewTest, AutoCloseFadesAfterTheDurationAndCanShowAgain) {
  auto tip = SLTipView::create("已保存", false, parent_, true);
  tip->setDuration(1.0);
  tip->show();
  tester_.pump(0.99);
  EXPECT_TRUE(tip->isShowing());
  tester_.pump(0.02);
  EXPECT_FALSE(tip->isShowing());
  EXPECT_EQ(tip->superview(), parent_);
  tester_.pump(0.5);
  EXPECT_FALSE(tip->superview());

  // Shown again: the views are built anew, without the dropped text.
  tip->setAutoClose(false);
  tip->show();
  EXPECT_TRUE(tip->isShowing());
  EXPECT_FALSE(tip->messageLabel());
  // The message was cleared on close, so the layout falls back to the 124 × 44 panel with neither
  // text nor spinner.
  EXPECT_EQ(tip->bounds().size, (platform::Size{124, 44}));
  tip->setMessage("新的");
  // Calling setMessage on a tip that is already showing does not create a label.
  EXPECT_FALSE(tip->messageLabel());
}

// A close from a worker thread is posted to the main thread. Right after join the tip still shows,
// and a single pump runs the queued close; minShowTime 0 removes any wait.
TEST_F(SLTipViewTest, CloseFromAnotherThreadRunsOnTheMainThread) {
  auto tip = SLTipView::create("x", false, parent_, false);
  tip->setMinShowTime(0);
  tip->show();
  std::thread([tip] { tip->close(); }).join();
  EXPECT_TRUE(tip->isShowing());
  tester_.pump();
  EXPECT_FALSE(tip->isShowing());
}

// With a null parent, show still lays out the tip at width 124 but attaches it nowhere. With
// minShowTime 0, close ends showing at once.
TEST_F(SLTipViewTest, WithoutAParentTheTipIsLaidOutButShownNowhere) {
  auto tip = SLTipView::create("x", false, nullptr, false);
  tip->setMinShowTime(0);
  tip->show();
  EXPECT_FALSE(tip->superview());
  EXPECT_EQ(tip->bounds().size.width, 124);
  tip->close();
  EXPECT_FALSE(tip->isShowing());
}

// Two tips with custom centres at y 140 and 330 are rendered over the sample screen at scale 1 and
// compared with the stored golden picture.
TEST_F(SLTipViewTest, RenderedOverASampleScreen) {
  auto screen = sampleScreen();
  auto text = SLTipView::create("网络不给力，请稍后再试", false, screen, false);
  text->setCustomCenter(true);
  text->setCenterPoint({160, 140});
  text->show();
  auto waiting = SLTipView::create("正在加载...", true, screen, false);
  waiting->setCustomCenter(true);
  waiting->setCenterPoint({160, 330});
  waiting->show();
  auto picture = platform::ViewRenderer::imageOfView(*screen, 1);
  ASSERT_TRUE(picture);
  platform::testing::expectMatchesGolden(*picture,
                                         platform::testing::sourceDir() / "SNSLib/tests/data/tip_over_screen.png");
  // The panel is dark where it covers the white rows.
  auto p = picture->pixelAt(80, 125);
  // Row 1 spans y 120 to 164, so (80, 125) lies inside both that white row and the panel centred
  // at y 140.
  EXPECT_LT(p.r, 80);
}

// Removing the layer's animations right after close shows that alpha is set to 0 up front and
// detaching waits for the animation. Without the animation, the tip stays on its parent,
// invisible, even a second later.
TEST_F(SLTipViewTest, InterruptedFadeLeavesTheTipTransparentOnItsParent) {
  auto tip = SLTipView::create("x", false, parent_, false);
  tip->setMinShowTime(0);
  tip->show();
  tip->close();
  tip->layer()->removeAllAnimations();
  tester_.pump(1);
  EXPECT_FALSE(tip->isShowing());
  EXPECT_EQ(tip->superview(), parent_);
  EXPECT_EQ(tip->alpha(), 0);
}
