// The shake detector on the motion stand-in and the manual clock (thresholds per axis, the end of
// a gesture 0.6 s after the last shake, start twice, stop without an end), and the heart rain (the
// bounce easing, bursts and the 40-heart queue, the falling rain's ticks, one frame timer across
// overlapping gestures).

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/chat/poke/SNSShakeGestureManager.h"
#include "app/chat/poke/THHeartRainAnimation.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Random.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/GraphicsSettings.h"
#include "platform/media/MotionManager.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/View.h"

namespace {

using platform::Acceleration;

class ShakeRecorder : public SNSShakeGestureManagerDelegate {
 public:
  void beginShakeWithManager(SNSShakeGestureManager&) override { calls += "B"; }
  void shakedWithManager(SNSShakeGestureManager&) override { calls += "s"; }
  void endShakeWithManager(SNSShakeGestureManager&) override { calls += "E"; }
  std::string calls;
};

class ShakeGestureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::MotionFeed::resetForTesting();
    manager = SNSShakeGestureManager::defaultShakeManager();
    recorder = std::make_shared<ShakeRecorder>();
    manager->setDelegate(recorder);
  }
  void TearDown() override { SNSShakeGestureManager::resetForTesting(); }
  void sample(double x, double y = 0, double z = -1) {
    manager->handleSample(std::make_shared<platform::AccelerometerData>(Acceleration{x, y, z}, 0));
  }
  void wait(double seconds) {
    clock->advanceSeconds(seconds);
    platform::RunLoop::main()->drain();
  }
  platform::ManualClockScope clock;
  std::shared_ptr<SNSShakeGestureManager> manager;
  std::shared_ptr<ShakeRecorder> recorder;
};

TEST_F(ShakeGestureTest, AChangeAboveTheThresholdOnAnyOneAxisIsAShake) {
  struct Case {
    Acceleration from, to;
    bool shake;
  } cases[] = {
      {{0, 0, 0}, {1.9, 0, 0}, true},         {{0, 0, 0}, {1.8, 0, 0}, false}, {{0, 0, 0}, {0, 1.9, 0}, true},
      {{0, 0, 0}, {0, -1.8, 0}, false},       {{0, 0, -1}, {0, 0, 0.9}, true}, {{0, 0, 0}, {0, 0, 1.8}, false},
      {{1, 1, 1}, {-0.7, -0.7, -0.7}, false},
  };
  for (const auto& c : cases) {
    SNSShakeGestureManager::resetForTesting();
    manager = SNSShakeGestureManager::defaultShakeManager();
    recorder->calls.clear();
    manager->setDelegate(recorder);
    sample(c.from.x, c.from.y, c.from.z);  // only the reference
    sample(c.to.x, c.to.y, c.to.z);
    EXPECT_EQ(recorder->calls, c.shake ? "B" : "") << c.to.x << "," << c.to.y << "," << c.to.z;
    EXPECT_EQ(manager->isShakeBegin(), c.shake);
  }
}

TEST_F(ShakeGestureTest, AGestureEndsSixTenthsAfterItsLastShake) {
  // A single jolt: begin, and 0.6 s later the end, nothing between.
  sample(0);
  sample(1.9);
  EXPECT_EQ(manager->shakedCount(), 1);
  wait(0.59);
  EXPECT_EQ(recorder->calls, "B");
  wait(0.02);
  EXPECT_EQ(recorder->calls, "BE");
  EXPECT_FALSE(manager->isShakeBegin());

  // Shakes 0.5 s apart keep one gesture; after the end the reference is forgotten, so the next
  // sample only becomes the reference again.
  recorder->calls.clear();
  sample(0);
  sample(2);
  wait(0.5);
  sample(0);
  wait(0.5);
  sample(2);
  EXPECT_EQ(recorder->calls, "Bss");
  wait(0.6);
  EXPECT_EQ(recorder->calls, "BssE");
  sample(-2);
  EXPECT_EQ(recorder->calls, "BssE");
  sample(0);
  EXPECT_EQ(recorder->calls, "BssEB");
}

TEST_F(ShakeGestureTest, StartTwiceMakesOneMotionManagerAndStopEndsNothing) {
  manager->start();
  auto first = manager->motionManager();
  ASSERT_TRUE(first);
  manager->start();
  EXPECT_EQ(manager->motionManager(), first);
  EXPECT_NEAR(first->accelerometerUpdateInterval(), 0.033333335, 1e-9);

  // A recorded shake through the accelerometer: +x twice, -x twice (three times), then rest.
  platform::MotionFeed::feedShake(3);
  for (int i = 0; i < 40 && platform::MotionFeed::queued() > 0; ++i) wait(manager->updateRate());
  EXPECT_EQ(recorder->calls, "Bsssss");
  manager->stop();
  EXPECT_FALSE(manager->motionManager());
  EXPECT_FALSE(manager->isShakeBegin());
  EXPECT_EQ(manager->shakedCount(), 0);
  wait(2);
  EXPECT_EQ(recorder->calls, "Bsssss");
}

class HeartRainTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::GraphicsSettings::setBundleDirectory(TWYN_RESOURCES_DIR);
    platform::Random::shared().seed(7);
    rain = THHeartRainAnimation::sharedAnimation();
    view = std::make_shared<platform::View>(platform::Rect(0, 0, 320, 480));
  }
  void TearDown() override {
    THHeartRainAnimation::resetForTesting();
    platform::RunLoop::main()->drain();
    platform::GraphicsSettings::resetForTesting();
  }
  void wait(double seconds) {
    clock->advanceSeconds(seconds);
    platform::RunLoop::main()->drain();
  }
  size_t hearts() const { return view->subviews().size(); }
  platform::ManualClockScope clock;
  std::shared_ptr<THHeartRainAnimation> rain;
  std::shared_ptr<platform::View> view;
};

TEST_F(HeartRainTest, BounceEasingStartsEndsAndBounces) {
  EXPECT_FLOAT_EQ(THHeartRainAnimation::bounceEaseOut(0, -22, 422, 0.9f), -22);
  EXPECT_FLOAT_EQ(THHeartRainAnimation::bounceEaseOut(0.9f, -22, 422, 0.9f), 400);
  EXPECT_FLOAT_EQ(THHeartRainAnimation::bounceEaseOut(0.5f, 0, 100, 1), 76.5625f);
  EXPECT_FLOAT_EQ(THHeartRainAnimation::bounceEaseOut(0.2f, 0, 1, 1), static_cast<float>(7.5625 * 0.2f * 0.2f));
}

TEST_F(HeartRainTest, BurstsQueueSixOrOneAndTheQueueKeepsTheNewestForty) {
  rain->startTimer();
  rain->playAnimationInView(view, 1);
  EXPECT_EQ(rain->heartOperationArry().size(), 6u);
  EXPECT_EQ(hearts(), 6u);
  rain->playAnimationInView(view, 1);  // six queued: one more
  EXPECT_EQ(rain->heartOperationArry().size(), 7u);
  rain->playAnimationInView(view, 0);
  EXPECT_EQ(rain->heartOperationArry().size(), 8u);
  for (int i = 0; i < 37; ++i) rain->playAnimationInView(view, 1);
  ASSERT_EQ(rain->heartOperationArry().size(), 45u);
  EXPECT_EQ(rain->num(), 45);
  auto oldest = rain->heartOperationArry().front()->imageView;
  auto fifth = rain->heartOperationArry()[4]->imageView;
  auto sixth = rain->heartOperationArry()[5]->imageView;
  wait(1.0 / 60);
  ASSERT_EQ(rain->heartOperationArry().size(), 40u);
  EXPECT_FALSE(oldest->image());
  EXPECT_FALSE(fifth->image());
  EXPECT_TRUE(sixth->image());
  EXPECT_EQ(hearts(), 45u);  // the blanked hearts stay in place

  // A heart falls from above the top edge and comes to rest exactly at its end value.
  auto op = rain->heartOperationArry().back();
  const float end = op->period->endValue;
  EXPECT_LT(op->period->startValue, 0);
  wait(1.2);
  EXPECT_GT(op->timeOffset, op->period->duration);
  EXPECT_EQ(op->period->tweenedValue, end);
  EXPECT_DOUBLE_EQ(op->imageView->frame().origin.y, end);
  EXPECT_EQ(op->imageView->frame().origin.x, op->period->orignX);

  // Emptying blanks every heart but leaves the views; starting again empties without blanking.
  auto kept = rain->heartOperationArry().back()->imageView;
  rain->removeAllHeart();
  EXPECT_TRUE(rain->heartOperationArry().empty());
  EXPECT_FALSE(kept->image());
  EXPECT_EQ(hearts(), 45u);
  rain->playAnimationInView(view, 1);
  auto fresh = rain->heartOperationArry().back()->imageView;
  rain->startTimer();
  EXPECT_TRUE(rain->heartOperationArry().empty());
  EXPECT_TRUE(fresh->image());
}

TEST_F(HeartRainTest, TheFallingRainDropsThreeHeartsPerTickAndStops) {
  rain->playAnimationInView(view, 4);
  EXPECT_TRUE(rain->isRaining());
  size_t seen[4];
  for (int i = 0; i < 4; ++i) {
    wait(0.15);
    seen[i] = static_cast<size_t>(rain->count());
  }
  EXPECT_EQ(seen[0], 1u);
  EXPECT_EQ(seen[3], 4u);
  EXPECT_FALSE(rain->isRaining());
  wait(0.15);
  EXPECT_EQ(rain->count(), 4);
  // Twelve hearts in all; each leaves once it has fallen (at most 2.18 s).
  EXPECT_LE(hearts(), 12u);
  wait(2.3);
  EXPECT_EQ(hearts(), 0u);

  // A burst while it rains stops the rain's remaining ticks.
  rain->playAnimationInView(view, 5);
  wait(0.15);
  EXPECT_EQ(rain->count(), 1);
  rain->playAnimationInView(view, 1);
  EXPECT_FALSE(rain->isRaining());
  wait(0.6);
  EXPECT_EQ(rain->count(), 0);
}

TEST_F(HeartRainTest, OverlappingGesturesShareOneFrameTimer) {
  rain->startTimer();
  rain->stopTimer();  // the first gesture ends: its timer stops one second later
  wait(0.4);
  rain->startTimer();  // a second gesture before that
  EXPECT_TRUE(rain->isFrameTimerRunning());
  wait(0.7);  // the first gesture's delayed stop passes: the second's timer keeps running
  EXPECT_TRUE(rain->isFrameTimerRunning());
  rain->playAnimationInView(view, 1);
  auto op = rain->heartOperationArry().back();
  wait(0.1);
  EXPECT_GT(op->timeOffset, 0.08f);
  EXPECT_LT(op->timeOffset, 0.12f);  // one timer: one step per frame
  rain->stopTimer();
  wait(0.99);
  EXPECT_TRUE(rain->isFrameTimerRunning());
  wait(0.02);
  EXPECT_FALSE(rain->isFrameTimerRunning());
  const float at = op->timeOffset;
  wait(1);
  EXPECT_EQ(op->timeOffset, at);
}

// The partner's count (up to 999,999 from a message) rains for at most kMaxRainTicks ticks, and the
// rain ends when its view goes (the closed chat is not kept alive by it).
TEST_F(HeartRainTest, AHugeCountRainsBoundedAndEndsWithItsView) {
  rain->playAnimationInView(view, 999999);
  EXPECT_EQ(rain->maxCount(), THHeartRainAnimation::kMaxRainTicks);
  wait(0.15 * (THHeartRainAnimation::kMaxRainTicks + 1));
  EXPECT_FALSE(rain->isRaining());
  EXPECT_EQ(rain->count(), THHeartRainAnimation::kMaxRainTicks);

  rain->playAnimationInView(view, 999999);
  wait(0.15);
  EXPECT_TRUE(rain->isRaining());
  std::weak_ptr<platform::View> gone = view;
  view.reset();
  EXPECT_TRUE(gone.expired());
  wait(0.15);
  EXPECT_FALSE(rain->isRaining());
  view = std::make_shared<platform::View>(platform::Rect(0, 0, 320, 480));
  // A screen going away ends the rain in its view.
  rain->playAnimationInView(view, 10);
  rain->stopRainInView(std::make_shared<platform::View>());
  EXPECT_TRUE(rain->isRaining());
  rain->stopRainInView(view);
  EXPECT_FALSE(rain->isRaining());
}

}  // namespace
