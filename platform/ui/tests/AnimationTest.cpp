/*
 * Checks animations against the test clock: block animations and their completions, the
 * begin/commit form, transactions, layer transitions and keyframe animations. Each test pumps the
 * clock by set amounts and reads model values, presentation values, animation keys and delegate
 * calls in between. The results rest on this ordering: model values change at once, completions
 * and delegate stops run on a later pump, and an animation added under a key already in use
 * replaces the running one, which stops unfinished.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/foundation/RunLoop.h"
#include "platform/ui/BasicAnimation.h"
#include "platform/ui/KeyframeAnimation.h"
#include "platform/ui/Transaction.h"
#include "platform/ui/TransitionAnimation.h"
#include "platform/ui/UITester.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

using namespace platform;

namespace {

// Counts start callbacks and records each stop's finished flag in order.
class StopRecorder : public AnimationDelegate {
 public:
  void animationDidStart(const std::shared_ptr<Animation>&) override { starts++; }
  void animationDidStop(const std::shared_ptr<Animation>&, bool finished) override { stops.push_back(finished); }
  int starts = 0;
  std::vector<bool> stops;
};

}  // namespace

TEST(BlockAnimation, EndStateAtOnceCompletionAfterTheDurationOnTheClock) {
  UITester t;
  auto v = std::make_shared<View>(Rect(0, 0, 10, 10));
  std::vector<bool> done;
  View::animateWithDuration(0.5, [&] {
    v->setAlpha(0);
    v->setFrame(Rect(100, 0, 20, 20));
  }, [&](bool finished) { done.push_back(finished); });
  // The model takes the end values at once. The frame change shows up as two layer keys, position
  // and bounds.
  EXPECT_EQ(v->alpha(), 0);
  EXPECT_EQ(v->frame(), Rect(100, 0, 20, 20));
  EXPECT_EQ(v->layer()->animationKeys(), (std::vector<std::string>{"opacity", "position", "bounds"}));

  // Half way the layer shows an in-between value.
  t.pump(0.25);
  auto shown = v->layer()->presentationValue("opacity");
  ASSERT_TRUE(shown);
  double mid = std::get<double>(*shown);
  // The loose bounds accept any timing curve that has left both ends by the half-way point.
  EXPECT_GT(mid, 0.2);
  EXPECT_LT(mid, 0.8);
  EXPECT_TRUE(done.empty());

  // Together with the first pump this reaches the full 0.5 s, so the completion runs with finished
  // true.
  t.pump(0.25);
  EXPECT_EQ(done, (std::vector<bool>{true}));
  EXPECT_TRUE(v->layer()->animationKeys().empty());
  EXPECT_EQ(std::get<double>(*v->layer()->presentationValue("opacity")), 0);
}

TEST(BlockAnimation, ChainedCompletionsRunStepByStep) {
  // The heart beat of the home screen: 0.1 s to 1.3, then 0.15 s to 0.9, then 0.1 s back to 1.
  UITester t;
  auto heart = std::make_shared<View>(Rect(0, 0, 40, 40));
  std::vector<double> scales;
  // Each completion starts the next step, so the three steps run one after another: 0.1 s, then
  // 0.15 s, then 0.1 s.
  View::animateWithDuration(0.1, [&] { heart->setTransform(AffineTransform::scale(1.3, 1.3)); }, [&](bool) {
    scales.push_back(heart->transform().a);
    View::animateWithDuration(0.15, [&] { heart->setTransform(AffineTransform::scale(0.9, 0.9)); }, [&](bool) {
      scales.push_back(heart->transform().a);
      View::animateWithDuration(0.1, [&] { heart->setTransform(AffineTransform::identity()); },
                                [&](bool) { scales.push_back(heart->transform().a); });
    });
  });
  t.pump(0.1);
  EXPECT_EQ(scales.size(), 1u);
  // After the first step, 0.149 s is just short of the second step's 0.15 s; the further 0.001 s
  // completes it.
  t.pump(0.149);
  EXPECT_EQ(scales.size(), 1u);
  t.pump(0.001);
  EXPECT_EQ(scales.size(), 2u);
  t.pump(0.1);
  ASSERT_EQ(scales.size(), 3u);
  // transform().a carries the x scale of each step's end value.
  EXPECT_DOUBLE_EQ(scales[0], 1.3);
  EXPECT_DOUBLE_EQ(scales[1], 0.9);
  EXPECT_DOUBLE_EQ(scales[2], 1.0);
}

TEST(BlockAnimation, InterruptedAnimationsCompleteUnfinished) {
  UITester t;
  auto v = std::make_shared<View>(Rect(0, 0, 10, 10));
  std::vector<std::string> log;
  View::animateWithDuration(0.5, [&] { v->setAlpha(0); }, [&](bool f) { log.push_back(f ? "fade done" : "fade cut"); });

  // Removing the layer's animations stops them; the completion hears it on the next turn.
  t.pump(0.1);
  // Removal happens at 0.1 s of 0.5 s; the completion is not called during the removal but on the
  // next pump, with finished false.
  v->layer()->removeAllAnimations();
  EXPECT_TRUE(log.empty());
  t.pump();
  EXPECT_EQ(log, (std::vector<std::string>{"fade cut"}));
  EXPECT_EQ(v->alpha(), 0);  // the model keeps the end state

  // A new animation of the same property replaces the running one.
  View::animateWithDuration(0.5, [&] { v->setAlpha(1); }, [&](bool f) { log.push_back(f ? "in done" : "in cut"); });
  t.pump(0.1);
  // Started 0.1 s into the fade-in, this replaces it, so the fade-in is reported cut; 0.2 s later
  // the new one completes.
  View::animateWithDuration(0.2, [&] { v->setAlpha(0.5); }, [&](bool f) { log.push_back(f ? "half done" : "half cut"); });
  t.pump(0.2);
  EXPECT_EQ(log, (std::vector<std::string>{"fade cut", "in cut", "half done"}));
}

TEST(BlockAnimation, NothingToAnimateCompletesOnTheNextTurnAndZeroDurationDoesNotAnimate) {
  UITester t;
  auto v = std::make_shared<View>(Rect(0, 0, 10, 10));
  int done = 0;
  // Setting alpha to 1 creates no animation here, so the completion runs on the next pump with
  // finished true; adding the bool counts it as 1.
  View::animateWithDuration(1.0, [&] { v->setAlpha(1); }, [&](bool f) { done += f; });
  EXPECT_EQ(done, 0);
  t.pump();
  EXPECT_EQ(done, 1);
  // A zero duration changes the value without adding an animation, but the completion still waits
  // for the next pump.
  View::animateWithDuration(0, [&] { v->setAlpha(0.5); }, [&](bool f) { done += f; });
  EXPECT_TRUE(v->layer()->animationKeys().empty());
  t.pump();
  EXPECT_EQ(done, 2);
}

TEST(BlockAnimation, DelayOptionsAndInteraction) {
  UITester t;
  auto window = t.window();
  auto v = std::make_shared<View>(Rect(0, 0, 100, 100));
  window->addSubview(v);
  bool done = false;
  // Duration 0.3 s after a 0.2 s delay, with a linear curve.
  View::animateWithDuration(0.3, 0.2, ViewAnimationOptions::CurveLinear, [&] { v->setAlpha(0.5); },
                            [&](bool) { done = true; });
  // An animating view takes no touches unless the animation allows it.
  EXPECT_EQ(window->hitTest({50, 50}, nullptr), window);
  t.pump(0.2);
  EXPECT_DOUBLE_EQ(std::get<double>(*v->layer()->presentationValue("opacity")), 1.0);
  t.pump(0.15);
  // Linear timing: 0.15 s of 0.3 s is half way from 1.0 to 0.5, which is 0.75.
  EXPECT_NEAR(std::get<double>(*v->layer()->presentationValue("opacity")), 0.75, 1e-9);
  t.pump(0.15);
  EXPECT_TRUE(done);
  EXPECT_EQ(window->hitTest({50, 50}, nullptr), v);

  View::animateWithDuration(0.3, 0, ViewAnimationOptions::AllowUserInteraction, [&] { v->setAlpha(1); }, nullptr);
  EXPECT_EQ(window->hitTest({50, 50}, nullptr), v);

  // A repeating animation runs until it is removed.
  bool repeatDone = false, repeatFinished = true;
  View::animateWithDuration(0.3, 0, ViewAnimationOptions::Repeat | ViewAnimationOptions::Autoreverse |
                                        ViewAnimationOptions::AllowUserInteraction,
                            [&] { v->setCenter({70, 70}); }, [&](bool f) {
                              repeatDone = true;
                              repeatFinished = f;
                            });
  // Ten seconds is far beyond 0.3 s, yet a repeating animation never completes on its own.
  t.pump(10);
  EXPECT_FALSE(repeatDone);
  // Removing the position animation ends it; the completion follows on the next pump with finished
  // false.
  v->layer()->removeAnimationForKey("position");
  t.pump();
  EXPECT_TRUE(repeatDone);
  EXPECT_FALSE(repeatFinished);
}

TEST(BlockAnimation, BeginCommitFormTellsWillStartAndDidStopWithTheIdentifier) {
  UITester t;
  auto v = std::make_shared<View>(Rect(0, 0, 10, 10));
  std::vector<std::string> log;
  // The will-start callback fires on the first pump and did-stop after the 0.4 s duration, both
  // with the name given here.
  View::beginAnimations("slide");
  View::setAnimationDuration(0.4);
  View::setAnimationWillStartCallback([&](const std::string& id) { log.push_back("start " + id); });
  View::setAnimationDidStopCallback([&](const std::string& id, bool f) { log.push_back("stop " + id + (f ? " 1" : " 0")); });
  v->setCenter({50, 50});
  View::commitAnimations();
  t.pump();
  EXPECT_EQ(log, (std::vector<std::string>{"start slide"}));
  t.pump(0.4);
  EXPECT_EQ(log, (std::vector<std::string>{"start slide", "stop slide 1"}));
}

TEST(Transaction, DisabledActionsChangeAtOnceAndCompletionsWaitForTheirAnimations) {
  UITester t;
  auto v = std::make_shared<View>(Rect(0, 0, 10, 10));
  View::animateWithDuration(0.5, [&] {
    // The inner transaction disables actions, so the alpha change is not animated; the center
    // change after its commit is, which leaves only position.
    Transaction::begin();
    Transaction::setDisableActions(true);
    v->setAlpha(0.2);
    Transaction::commit();
    v->setCenter({40, 40});
  });
  EXPECT_EQ(v->layer()->animationKeys(), (std::vector<std::string>{"position"}));

  bool done = false;
  Transaction::begin();
  Transaction::setCompletionBlock([&] { done = true; });
  // The completion block waits for this explicit 0.3 s animation: it has not run at 0.29 s and
  // runs at 0.30 s.
  auto fade = BasicAnimation::animationWithKeyPath("opacity");
  fade->setDuration(0.3);
  v->layer()->addAnimation(fade, "fade");
  Transaction::commit();
  t.pump(0.29);
  EXPECT_FALSE(done);
  t.pump(0.01);
  EXPECT_TRUE(done);
}

TEST(LayerTransition, PushAndFadeTransitionsOfAWindowRunOnTheClockAndEndTheirTransaction) {
  UITester t;
  struct Case {
    const char* type;
    const char* subtype;
    double duration;
  };
  for (auto c : {Case{TransitionAnimation::kTypePush, TransitionAnimation::kSubtypeFromRight, 0.3},
                 Case{TransitionAnimation::kTypeFade, "", 0.5}}) {
    SCOPED_TRACE(c.type);
    int completions = 0;
    Transaction::begin();
    auto transition = TransitionAnimation::animation();
    transition->setType(c.type);
    transition->setSubtype(c.subtype);
    transition->setDuration(c.duration);
    transition->setTimingFunction(Animation::TimingFunction::Linear);
    transition->setFillMode(Animation::kFillModeForwards);
    Transaction::setCompletionBlock([&] { completions++; });
    t.window()->layer()->addAnimation(transition, "transition");
    Transaction::commit();

    // The layer runs its own copy, with everything it was given.
    auto running = std::dynamic_pointer_cast<TransitionAnimation>(t.window()->layer()->animationForKey("transition"));
    ASSERT_TRUE(running);
    // addAnimation stores a copy, so the running object differs from the one passed in but keeps
    // its settings.
    EXPECT_NE(running, transition);
    EXPECT_EQ(running->type(), c.type);
    EXPECT_EQ(running->subtype(), c.subtype);
    EXPECT_EQ(running->fillMode(), Animation::kFillModeForwards);
    EXPECT_TRUE(running->isRunning());
    EXPECT_FALSE(t.window()->layer()->presentationValue("transition"));
    t.pump(c.duration - 0.01);
    EXPECT_EQ(completions, 0);
    t.pump(0.01);
    EXPECT_EQ(completions, 1);
    // Once done, the transition is gone from the layer even with the forwards fill mode.
    EXPECT_FALSE(t.window()->layer()->animationForKey("transition"));
  }
}

TEST(LayerTransition, ANewTransitionUnderTheSameKeyEndsTheRunningOneUnfinished) {
  UITester t;
  class Recorder : public AnimationDelegate {
   public:
    void animationDidStop(const std::shared_ptr<Animation>&, bool finished) override { stops.push_back(finished); }
    std::vector<bool> stops;
  };
  auto recorder = std::make_shared<Recorder>();
  auto first = TransitionAnimation::animation();
  first->setDuration(0.3);
  first->setDelegate(recorder);
  t.window()->layer()->addAnimation(first, "transition");
  t.pump(0.1);
  auto second = TransitionAnimation::animation();
  second->setType(TransitionAnimation::kTypePush);
  second->setDuration(0.3);
  second->setDelegate(recorder);
  // The same key replaces the first transition, which stops unfinished on the next pump; the
  // second finishes after its full 0.3 s.
  t.window()->layer()->addAnimation(second, "transition");
  t.pump();
  EXPECT_EQ(recorder->stops, (std::vector<bool>{false}));
  t.pump(0.3);
  EXPECT_EQ(recorder->stops, (std::vector<bool>{false, true}));
}

TEST(LayerAnimation, KeyframePathIsRecordedAndFollowedAndDelegatesHearStartAndStop) {
  UITester t;
  auto envelope = std::make_shared<View>(Rect(0, 0, 20, 20));
  Path path;
  path.moveToPoint({0, 0});
  path.addLineToPoint({100, 0});
  path.addLineToPoint({100, 100});
  auto fly = KeyframeAnimation::animationWithKeyPath("position");
  fly->setPath(path);
  fly->setDuration(0.6);
  fly->setTimingFunction(Animation::TimingFunction::Linear);
  auto delegate = std::make_shared<StopRecorder>();
  fly->setDelegate(delegate);
  envelope->layer()->addAnimation(fly, "animateIcon");
  // The model center is set to the path's end separately; the path drives only the presentation
  // value.
  envelope->setCenter({100, 100});

  auto running = std::dynamic_pointer_cast<KeyframeAnimation>(envelope->layer()->animationForKey("animateIcon"));
  ASSERT_TRUE(running);
  ASSERT_TRUE(running->path());
  EXPECT_EQ(running->path()->elements().size(), 3u);
  t.pump();
  EXPECT_EQ(delegate->starts, 1);
  // The path is 200 points long, run linearly over 0.6 s. At 0.15 s a quarter is done, 50 points
  // along the first segment, giving (50,0). At 0.45 s three quarters are done, 150 points, giving
  // (100,50).
  t.pump(0.15);
  Point quarter = std::get<Point>(*envelope->layer()->presentationValue("position"));
  EXPECT_NEAR(quarter.x, 50, 1e-6);
  EXPECT_NEAR(quarter.y, 0, 1e-6);
  t.pump(0.3);
  Point late = std::get<Point>(*envelope->layer()->presentationValue("position"));
  EXPECT_NEAR(late.x, 100, 1e-6);
  EXPECT_NEAR(late.y, 50, 1e-6);
  t.pump(0.15);
  EXPECT_EQ(delegate->stops, (std::vector<bool>{true}));
  EXPECT_EQ(envelope->layer()->animationForKey("animateIcon"), nullptr);

  // Values with key times, and a replaced animation that stops unfinished.
  auto pulse = KeyframeAnimation::animationWithKeyPath("transform.scale");
  pulse->setValues({1.0, 1.3, 1.0});
  // With these key times, 1.3 is reached at 0.25 of the 1 s duration.
  pulse->setKeyTimes({0, 0.25, 1});
  pulse->setDuration(1);
  pulse->setTimingFunction(Animation::TimingFunction::Linear);
  pulse->setDelegate(delegate);
  envelope->layer()->addAnimation(pulse, "pulse");
  t.pump(0.25);
  EXPECT_NEAR(std::get<double>(*envelope->layer()->presentationValue("transform.scale")), 1.3, 1e-9);
  // Adding the same animation again under the same key replaces the running copy, which stops
  // unfinished. The shared delegate adds false after the earlier true.
  envelope->layer()->addAnimation(pulse, "pulse");
  t.pump();
  EXPECT_EQ(delegate->stops, (std::vector<bool>{true, false}));
}
