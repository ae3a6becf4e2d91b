/*
 * Checks gesture recognizers attached to views, and how touches are shared between recognizers,
 * views and buttons. Watched pairs a recognizer with a log of the states its action saw, and
 * TouchLog records which touch callbacks a view received. Veto is a delegate that refuses touches
 * on buttons and can refuse to begin. Screen1 gives each test a tester with a 320 by 400 logging
 * view in its window. Tests read the logs after tester helpers or raw events posted through the
 * shared Application, and advance time with pump wherever recognition depends on the clock.
 */
#include <gtest/gtest.h>

#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Event.h"
#include "platform/ui/LongPressGestureRecognizer.h"
#include "platform/ui/PanGestureRecognizer.h"
#include "platform/ui/PinchGestureRecognizer.h"
#include "platform/ui/SwipeGestureRecognizer.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "platform/ui/UITester.h"
#include "platform/ui/Window.h"

using namespace platform;
using State = GestureRecognizer::State;

namespace {

// A recognizer with the log of the states its actions saw.
template <typename T>
struct Watched {
  // Default-constructed; each test configures it before attaching it to a view.
  std::shared_ptr<T> recognizer = std::make_shared<T>();
  std::shared_ptr<std::vector<State>> log = std::make_shared<std::vector<State>>();
  Watched() {
    // The action captures the shared log rather than this; this serves only as the target key.
    auto l = log;
    recognizer->addTarget(this, [l](GestureRecognizer& g) { l->push_back(g.state()); });
  }
};

class TouchLog : public View {
 public:
  using View::View;
  // Each override only appends a name, so the strings follow the order in which the view heard
  // about its touches; the base handlers are not called.
  void touchesBegan(const TouchSet&, Event*) override { log.push_back("began"); }
  void touchesMoved(const TouchSet&, Event*) override { log.push_back("moved"); }
  void touchesEnded(const TouchSet&, Event*) override { log.push_back("ended"); }
  void touchesCancelled(const TouchSet&, Event*) override { log.push_back("cancelled"); }
  std::vector<std::string> log;
};

class Veto : public GestureRecognizerDelegate {
 public:
  // Consulted before a recognizer leaves Possible; tests clear allowBegin to block a tap that
  // would otherwise be recognized.
  bool gestureRecognizerShouldBegin(GestureRecognizer&) override { return allowBegin; }
  bool gestureRecognizerShouldReceiveTouch(GestureRecognizer&, const Touch& touch) override {
    // Refuses any touch whose hit view is a Button, so taps on a button never reach the
    // recognizer.
    return !dynamic_cast<Button*>(touch.view().get());
  }
  bool allowBegin = true;
};

struct Screen1 {
  UITester t;
  // Fills the window area the tests touch, so tap(s.area) and tapAt points land on this view
  // unless a subview is hit.
  std::shared_ptr<TouchLog> area = std::make_shared<TouchLog>(Rect(0, 0, 320, 400));
  Screen1() { t.window()->addSubview(area); }
};

}  // namespace

TEST(TapGesture, SingleTapRecognizesAndTakesTheTouchFromTheView) {
  Screen1 s;
  Watched<TapGestureRecognizer> tap;
  s.area->addGestureRecognizer(tap.recognizer);
  // ASSERT, because the checks that follow read logs the tap must have produced.
  ASSERT_TRUE(s.t.tap(s.area));
  EXPECT_EQ(*tap.log, (std::vector<State>{State::Ended}));
  // With cancelling on, the view got began and then cancelled once the tap was recognized.
  EXPECT_EQ(s.area->log, (std::vector<std::string>{"began", "cancelled"}));
  EXPECT_EQ(tap.recognizer->state(), State::Possible);  // ready for the next gesture

  // Without cancelling, the view hears the whole touch.
  tap.recognizer->setCancelsTouchesInView(false);
  s.area->log.clear();
  s.t.tap(s.area);
  EXPECT_EQ(s.area->log, (std::vector<std::string>{"began", "ended"}));
  // The second tap was recognized too, giving two Ended entries.
  EXPECT_EQ(tap.log->size(), 2u);

  // A finger that wanders is no tap.
  s.t.drag(s.area, {0, 40});
  EXPECT_EQ(tap.log->size(), 2u);
}

TEST(TapGesture, SingleTapWaitsForTheDoubleTapToFailOnTheClock) {
  Screen1 s;
  Watched<TapGestureRecognizer> single, twice;
  twice.recognizer->setNumberOfTapsRequired(2);
  // The single tap may only end once the double-tap recognizer has failed.
  single.recognizer->requireGestureRecognizerToFail(twice.recognizer);
  s.area->addGestureRecognizer(single.recognizer);
  s.area->addGestureRecognizer(twice.recognizer);

  s.t.tap(s.area);
  EXPECT_TRUE(single.log->empty());
  // After 0.34 seconds the double tap is still waiting for a second touch.
  s.t.pump(0.34);
  EXPECT_TRUE(single.log->empty());
  // By 0.36 seconds it has failed, which releases the single tap.
  s.t.pump(0.02);
  EXPECT_EQ(*single.log, (std::vector<State>{State::Ended}));
  EXPECT_TRUE(twice.log->empty());

  s.t.doubleTap(s.area);
  // The pump lets any pending single tap time out; none is logged because the double tap
  // succeeded.
  s.t.pump(1);
  EXPECT_EQ(*twice.log, (std::vector<State>{State::Ended}));
  EXPECT_EQ(single.log->size(), 1u);
}

TEST(LongPressGesture, BeginsAfterTheMinimumDurationAndEndsWhenLifted) {
  Screen1 s;
  Watched<LongPressGestureRecognizer> press;
  s.area->addGestureRecognizer(press.recognizer);
  // 0.4 seconds is too short for the press to begin.
  s.t.longPress(s.area, 0.4);
  EXPECT_TRUE(press.log->empty());
  // 0.6 seconds is long enough: the action sees Began while the finger is down and Ended when it
  // lifts.
  s.t.longPress(s.area, 0.6);
  EXPECT_EQ(*press.log, (std::vector<State>{State::Began, State::Ended}));
  EXPECT_EQ(press.recognizer->state(), State::Possible);

  // Moving before the press counts makes it fail.
  press.log->clear();
  s.t.drag(s.area, {0, 30});
  // pump(1) gives the timer time to fire; the movement has already failed the press.
  s.t.pump(1);
  EXPECT_TRUE(press.log->empty());
}

TEST(PanGesture, TranslationFollowsTheFingerFromWhereItWentDown) {
  Screen1 s;
  Watched<PanGestureRecognizer> pan;
  std::vector<Point> seen;
  // A second target on the same recognizer, keyed by &seen, records the translation next to the
  // state log.
  pan.recognizer->addTarget(&seen, [&](GestureRecognizer& g) {
    seen.push_back(static_cast<PanGestureRecognizer&>(g).translationInView(s.area.get()));
  });
  s.area->addGestureRecognizer(pan.recognizer);
  s.t.drag(s.area, {0, 100});
  // At least Began, one update, and Ended.
  ASSERT_GE(pan.log->size(), 3u);
  EXPECT_EQ(pan.log->front(), State::Began);
  EXPECT_EQ(pan.log->back(), State::Ended);
  // Translation is measured from where the finger went down, so the final entry equals the whole
  // drag.
  EXPECT_EQ(seen.back(), (Point{0, 100}));
  EXPECT_EQ(s.area->log.front(), "began");
  // Once the pan began, the view's touch was cancelled.
  EXPECT_EQ(s.area->log.back(), "cancelled");
}

TEST(SwipeAndPinch, SwipeRecognizesOnlyItsDirectionsAndPinchMeasuresTheScale) {
  Screen1 s;
  Watched<SwipeGestureRecognizer> left;
  left.recognizer->setDirection(SwipeDirection::Left);
  s.area->addGestureRecognizer(left.recognizer);
  s.t.swipe(s.area, SwipeDirection::Right);
  EXPECT_TRUE(left.log->empty());
  s.t.swipe(s.area, SwipeDirection::Left);
  EXPECT_EQ(*left.log, (std::vector<State>{State::Ended}));
  // A stroke that is not straight is no swipe.
  s.t.drag(s.area, {-100, 90});
  EXPECT_EQ(left.log->size(), 1u);

  // Removed so the pinch touches are seen only by the pinch recognizer.
  s.area->removeGestureRecognizer(left.recognizer);
  Watched<PinchGestureRecognizer> pinch;
  double lastScale = 0;
  pinch.recognizer->addTarget(&lastScale, [&](GestureRecognizer& g) {
    lastScale = static_cast<PinchGestureRecognizer&>(g).scale();
  });
  s.area->addGestureRecognizer(pinch.recognizer);
  s.t.pinch(s.area, 2.5);
  EXPECT_EQ(pinch.log->front(), State::Began);
  EXPECT_EQ(pinch.log->back(), State::Ended);
  // scale ends at the ratio passed to the pinch helper.
  EXPECT_NEAR(lastScale, 2.5, 1e-9);
}

TEST(GestureDelegate, ShouldReceiveTouchAndShouldBeginDecide) {
  Screen1 s;
  auto button = std::make_shared<Button>(Rect(10, 10, 100, 40));
  int pressed = 0;
  button->addTarget(&pressed, [&](const std::shared_ptr<Control>&) { pressed++; }, ControlEvents::TouchUpInside);
  s.area->addSubview(button);
  Watched<TapGestureRecognizer> tap;
  auto veto = std::make_shared<Veto>();
  tap.recognizer->setDelegate(veto);
  s.area->addGestureRecognizer(tap.recognizer);

  // Taps on the button never reach the recognizer; taps elsewhere do.
  s.t.tap(button);
  // The button still gets its tap, because Veto blocks only the recognizer.
  EXPECT_EQ(pressed, 1);
  EXPECT_TRUE(tap.log->empty());
  // (200, 200) is inside area but outside the button at (10, 10, 100, 40).
  s.t.tapAt({200, 200});
  EXPECT_EQ(tap.log->size(), 1u);

  // Touches are received again, but the delegate now forbids beginning, so nothing is logged.
  veto->allowBegin = false;
  s.t.tapAt({200, 200});
  EXPECT_EQ(tap.log->size(), 1u);
}

TEST(GestureDelegate, AButtonKeepsItsTapFromAnAncestorsTapRecognizer) {
  Screen1 s;
  auto button = std::make_shared<Button>(Rect(10, 10, 100, 40));
  int pressed = 0;
  button->addTarget(&pressed, [&](const std::shared_ptr<Control>&) { pressed++; }, ControlEvents::TouchUpInside);
  s.area->addSubview(button);
  Watched<TapGestureRecognizer> tap;
  s.area->addGestureRecognizer(tap.recognizer);
  // No delegate here: the button keeps the tap from its ancestor's recognizer on its own.
  s.t.tap(button);
  EXPECT_EQ(pressed, 1);
  EXPECT_TRUE(tap.log->empty());
}

TEST(TouchDelivery, ExclusiveTouchKeepsOtherViewsOutAndIgnoringEventsDropsEverything) {
  UITester t;
  auto a = std::make_shared<TouchLog>(Rect(0, 0, 100, 100));
  auto b = std::make_shared<TouchLog>(Rect(100, 0, 100, 100));
  t.window()->addSubview(a);
  t.window()->addSubview(b);
  // Touches at (50, 50) in a and (150, 50) in b.
  auto first = std::make_shared<Touch>(Point{50, 50}, 0);
  Event e1({first}, 0);
  Application::sharedApplication()->sendEvent(e1);
  auto second = std::make_shared<Touch>(Point{150, 50}, 0);
  Event e2({second}, 0);
  // While exclusive touch is on, b gets nothing while a's touch is down.
  Application::sharedApplication()->sendEvent(e2);
  EXPECT_EQ(a->log, (std::vector<std::string>{"began"}));
  EXPECT_TRUE(b->log.empty());
  first->end(0);
  Application::sharedApplication()->sendEvent(e1);
  second->end(0);
  Application::sharedApplication()->sendEvent(e2);  // a touch that was never taken ends nowhere
  EXPECT_TRUE(b->log.empty());

  // Not exclusive: both views get their touches.
  a->setExclusiveTouch(false);
  b->setExclusiveTouch(false);
  auto third = std::make_shared<Touch>(Point{50, 50}, 0);
  auto fourth = std::make_shared<Touch>(Point{150, 50}, 0);
  // Both touches travel in one event, and each view gets its own.
  Event e3({third, fourth}, 0);
  Application::sharedApplication()->sendEvent(e3);
  EXPECT_EQ(b->log, (std::vector<std::string>{"began"}));

  // Application is shared across tests, so ignoring is ended again below.
  Application::sharedApplication()->beginIgnoringInteractionEvents();
  EXPECT_TRUE(Application::sharedApplication()->isIgnoringInteractionEvents());
  a->log.clear();
  t.tap(a);
  // Nothing reaches the view while interaction events are ignored.
  EXPECT_TRUE(a->log.empty());
  Application::sharedApplication()->endIgnoringInteractionEvents();
  t.tap(a);
  EXPECT_FALSE(a->log.empty());
}
