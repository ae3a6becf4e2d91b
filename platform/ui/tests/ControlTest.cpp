/*
 * Drives buttons, switches, segmented controls, sliders, page controls, labels, spinners and
 * frame-animating image views through a UITester and checks what they report. The helper record
 * attaches one target per control event to a control and returns a shared log of event names. Each
 * test then compares that log with the sequence a gesture should produce. Touches reach controls
 * either through UITester helpers or as raw Touch objects posted with Application::sendEvent,
 * where the same Event is sent again after each moveTo or end. pump advances the tester's clock,
 * which repeat-touch detection and image animation depend on.
 */
#include <gtest/gtest.h>

#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Event.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/PageControl.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Switch.h"
#include "platform/ui/UITester.h"
#include "platform/ui/Window.h"
#include "platform/graphics/Image.h"

using namespace platform;

namespace {

// The control events a control sent, by name.
std::shared_ptr<std::vector<std::string>> record(Control& c) {
  // Each action lambda holds its own copy of this pointer, so the vector outlives the function and
  // the caller reads what the actions write.
  auto log = std::make_shared<std::vector<std::string>>();
  struct Named {
    uint32_t event;
    const char* name;
  };
  for (auto [event, name] : std::vector<Named>{{ControlEvents::TouchDown, "down"},
                                               {ControlEvents::TouchDownRepeat, "downRepeat"},
                                               {ControlEvents::TouchDragExit, "exit"},
                                               {ControlEvents::TouchDragEnter, "enter"},
                                               {ControlEvents::TouchUpInside, "upInside"},
                                               {ControlEvents::TouchUpOutside, "upOutside"},
                                               {ControlEvents::TouchCancel, "cancel"},
                                               {ControlEvents::ValueChanged, "changed"}}) {
    // Copied into a std::string so each lambda owns its name rather than pointing into the
    // temporary table.
    std::string n = name;
    // log.get() is the target identity; removeTarget is later called with the same pointer to
    // detach the action for a single event.
    c.addTarget(log.get(), [log, n](const std::shared_ptr<Control>&) { log->push_back(n); }, event);
  }
  return log;
}

// Four bytes per pixel, every byte 0xff; the size is computed in size_t so w * h * 4 is not
// evaluated in int.
std::shared_ptr<Image> blankImage(int w, int h) { return Image::imageWithPixels(w, h, Data(size_t(w) * h * 4, 0xff)); }

}  // namespace

TEST(ButtonControl, TouchesBecomeTheControlEventsAPersonMakes) {
  UITester t;
  auto b = std::make_shared<Button>(Rect(100, 100, 100, 44));
  t.window()->addSubview(b);
  auto log = record(*b);

  t.tap(b);
  EXPECT_EQ(*log, (std::vector<std::string>{"down", "upInside"}));
  EXPECT_FALSE(b->isHighlighted());

  // A second touch soon after the first at the same place repeats it.
  log->clear();
  // No pump since the previous tap, so this touch counts as a repeat and TouchDownRepeat follows
  // TouchDown.
  t.tap(b);
  EXPECT_EQ(*log, (std::vector<std::string>{"down", "downRepeat", "upInside"}));

  // Dragging far out and lifting there: exit, then up outside; coming back: enter.
  t.pump(1);
  log->clear();
  // Dragging 200 points down takes the finger well outside the 44-point-high button before it
  // lifts.
  t.drag(b, {0, 200});
  EXPECT_EQ(*log, (std::vector<std::string>{"down", "exit", "upOutside"}));
  log->clear();
  t.pump(1);
  // A raw touch at the button's centre; each later sendEvent of the same Event reports the touch's
  // new position or phase.
  auto touch = std::make_shared<Touch>(UITester::screenCenterOf(*b), 0);
  Event e({touch}, 0);
  Application::sharedApplication()->sendEvent(e);
  // y 400 is far below the button, which produces exit.
  touch->moveTo({150, 400}, 0);
  Application::sharedApplication()->sendEvent(e);
  // y 130 lies inside the button's 100 to 144 span, which produces enter and highlights it again.
  touch->moveTo({150, 130}, 0);
  Application::sharedApplication()->sendEvent(e);
  EXPECT_TRUE(b->isHighlighted());
  touch->end(0);
  Application::sharedApplication()->sendEvent(e);
  EXPECT_EQ(*log, (std::vector<std::string>{"down", "exit", "enter", "upInside"}));

  // A disabled button swallows touches and sends nothing.
  log->clear();
  b->setEnabled(false);
  t.tap(b);
  EXPECT_TRUE(log->empty());

  // Removing a target stops its actions.
  b->setEnabled(true);
  // Only the TouchDown action is removed; the other seven stay attached.
  b->removeTarget(log.get(), ControlEvents::TouchDown);
  // The pump moves the next tap out of the repeat window, so no downRepeat appears and the log
  // holds upInside alone.
  t.pump(1);
  t.tap(b);
  EXPECT_EQ(*log, (std::vector<std::string>{"upInside"}));
}

TEST(ButtonControl, StateLookupFallsBackToNormalAndLayoutPlacesImageThenTitle) {
  auto b = Button::buttonWithType(ButtonType::Custom);
  b->setFrame(Rect(0, 0, 200, 40));
  b->setTitle("确定", ControlState::Normal);
  b->setTitle("已选", ControlState::Selected);
  b->setTitleColor(Color::black(), ControlState::Highlighted);
  // With no state flags set, the Normal title is shown.
  EXPECT_EQ(b->currentTitle(), "确定");
  b->setSelected(true);
  EXPECT_EQ(b->currentTitle(), "已选");
  b->setHighlighted(true);
  EXPECT_EQ(b->currentTitle(), "已选");  // highlighted+selected falls back to selected
  // Only Highlighted has a title colour set, yet highlighted plus selected does not use it: white
  // is expected.
  EXPECT_EQ(b->currentTitleColor(), Color::whiteColor());
  b->setSelected(false);
  EXPECT_EQ(b->currentTitle(), "确定");
  // Highlighted alone matches the Highlighted entry, so black is used.
  EXPECT_EQ(b->currentTitleColor(), Color::black());
  b->setHighlighted(false);

  b->setImage(blankImage(20, 20), ControlState::Normal);
  b->layoutIfNeeded();
  // Title 2 wide characters of 15 points = 30; image 20: together 50, centred in 200.
  EXPECT_EQ(b->imageView()->frame(), Rect(75, 10, 20, 20));
  // A title 15 high, centred in 40, gives y = 12.5.
  EXPECT_EQ(b->titleLabel()->frame(), Rect(95, 12.5, 30, 15));
  // The fitting size is the content width 50 by the taller image height 20.
  EXPECT_EQ(b->sizeThatFits({}), (Size{50, 20}));
  EXPECT_EQ(b->displayedText(), "确定");
}

TEST(SimpleControls, SwitchSegmentsSliderAndPagesAnswerTaps) {
  UITester t;
  auto sw = std::make_shared<Switch>(Rect(10, 10, 0, 0));
  auto seg = std::make_shared<SegmentedControl>(std::vector<std::string>{"公历", "农历"});
  seg->setFrame(Rect(10, 60, 200, 40));
  seg->setSelectedSegmentIndex(0);
  auto slider = std::make_shared<Slider>(Rect(10, 120, 223, 30));
  auto pages = std::make_shared<PageControl>(Rect(10, 170, 200, 36));
  pages->setNumberOfPages(3);
  for (auto v : std::vector<std::shared_ptr<View>>{sw, seg, slider, pages}) t.window()->addSubview(v);
  auto swLog = record(*sw);
  auto segLog = record(*seg);
  auto sliderLog = record(*slider);
  auto pageLog = record(*pages);

  // A zero-size frame grows to the switch's fixed 79 by 27.
  EXPECT_EQ(sw->frame().size, (Size{79, 27}));
  t.tap(sw);
  EXPECT_TRUE(sw->isOn());
  // Counting only "changed" ignores the touch events recorded alongside it.
  EXPECT_EQ(std::count(swLog->begin(), swLog->end(), "changed"), 1);

  // Tapping the selected segment changes nothing; the other one selects it.
  t.tap(t.findByText("公历"));
  EXPECT_EQ(std::count(segLog->begin(), segLog->end(), "changed"), 0);
  t.tap(t.findByText("农历"));
  EXPECT_EQ(seg->selectedSegmentIndex(), 1);
  EXPECT_EQ(std::count(segLog->begin(), segLog->end(), "changed"), 1);

  // The thumb follows the finger; the track alone does not move it.
  Point thumb = slider->convertPointToView(slider->thumbCenterForValue(0), nullptr);
  t.dragFrom(thumb, {100, 0});
  // Per this expectation, 100 points of thumb travel move the value to 0.5.
  EXPECT_NEAR(slider->value(), 0.5, 1e-9);
  EXPECT_GE(std::count(sliderLog->begin(), sliderLog->end(), "changed"), 1);
  double before = slider->value();
  // (220, 15) is on the track away from the thumb, so this drag does not grab it.
  t.dragFrom(slider->convertPointToView({220, 15}, nullptr), {-50, 0});
  EXPECT_EQ(slider->value(), before);

  // A tap at x 180 of the 200-wide control, right of centre, advances one page.
  t.tapAt(pages->convertPointToView({180, 18}, nullptr));
  t.tapAt(pages->convertPointToView({180, 18}, nullptr));
  t.tapAt(pages->convertPointToView({180, 18}, nullptr));
  // From page 0 the taps reach 1, then 2, then stay on the last of the 3 pages, so only two
  // changes are sent.
  EXPECT_EQ(pages->currentPage(), 2);
  EXPECT_EQ(std::count(pageLog->begin(), pageLog->end(), "changed"), 2);
  // A tap left of centre steps back one page.
  t.tapAt(pages->convertPointToView({20, 18}, nullptr));
  EXPECT_EQ(pages->currentPage(), 1);
}

TEST(SimpleControls, LabelsSizeToTheirTextAndImageViewsPlayTheirFrames) {
  UITester t;
  auto label = std::make_shared<Label>();
  label->setFont(Font::systemFont(14));
  label->setText("ab你好");
  label->sizeToFit();
  // Two narrow characters of 7 points and two wide of 14, one line of 14 points.
  EXPECT_EQ(label->bounds().size, (Size{42, 14}));
  label->setNumberOfLines(0);
  // Width 30 fits "ab你" (7 + 7 + 14 = 28) on the first line and moves the last character to a
  // second line, giving 28 by 28.
  EXPECT_EQ(label->sizeThatFits({30, 0}), (Size{28, 28}));

  auto spinner = std::make_shared<ActivityIndicatorView>(ActivityIndicatorViewStyle::WhiteLarge);
  EXPECT_EQ(spinner->bounds().size, (Size{37, 37}));
  // The spinner is hidden while it is stopped.
  EXPECT_TRUE(spinner->isHidden());
  spinner->startAnimating();
  EXPECT_FALSE(spinner->isHidden());
  spinner->stopAnimating();
  EXPECT_TRUE(spinner->isHidden());

  auto frames = std::make_shared<ImageView>(Rect(0, 0, 10, 10));
  frames->setAnimationImages({blankImage(1, 1), blankImage(2, 2), blankImage(3, 3)});
  // Three frames over 0.3 seconds give 0.1 seconds each, played twice.
  frames->setAnimationDuration(0.3);
  frames->setAnimationRepeatCount(2);
  frames->startAnimating();
  EXPECT_EQ(frames->currentAnimationFrame(), 0);
  t.pump(0.1);
  // At 0.1 seconds the second frame shows.
  EXPECT_EQ(frames->currentAnimationFrame(), 1);
  t.pump(0.25);
  // At 0.35 seconds the second pass has run for 0.05 seconds, so frame 0 shows again.
  EXPECT_EQ(frames->currentAnimationFrame(), 0);
  t.pump(0.25);
  // At 0.6 seconds both passes are over; the view stops and reports frame -1.
  EXPECT_FALSE(frames->isAnimating());
  EXPECT_EQ(frames->currentAnimationFrame(), -1);
}
