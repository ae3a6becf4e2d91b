/*
 * Tests of the engine's actions and node schedules, each run on a running scene that holds one
 * Probe. Every step calls pass(), which moves the manual clock by dt and runs one director pass.
 * The expectations are then read off the probe. Probe records its x position whenever a callback
 * fires and counts the calls of its two scheduled selectors. This shows both whether something ran
 * and at which point in a sequence it ran.
 */
#include <string>
#include <vector>

#include "Game/engine/tests/EngineTest.h"

using namespace cocos2d;

namespace {

class Probe : public CCNode {
 public:
  CREATE_FUNC(Probe)
  void mark() { marks.push_back(getPositionX()); }
  void once(float) { ++onceCalls; }
  void every(float) { ++everyCalls; }
  std::vector<float> marks;
  int onceCalls = 0, everyCalls = 0;
};

// A running scene holding one probe, on the manual clock.
class ActionTest : public enginetest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    CCScene* scene = CCScene::create();
    probe = Probe::create();
    scene->addChild(probe);
    CCDirector::sharedDirector()->runWithScene(scene);
    // A zero-length pass enters the scene first, so the first timed pass of each test advances the
    // actions by its full dt.
    pass(0);
  }
  Probe* probe = nullptr;
};

TEST_F(ActionTest, SequenceTimings) {
  probe->runAction(CCSequence::create(CCMoveBy::create(1, {10, 0}), CCDelayTime::create(0.5f),
                                      CCCallFunc::create(probe, callfunc_selector(Probe::mark)),
                                      CCMoveBy::create(1, {10, 0}), CCHide::create(), nullptr));
  struct Step {
    double dt;
    float x;
    size_t marks;
    bool visible;
  };
  // Trace: the first move covers 10 in 1 s, giving 5 at 0.5 s and 10 at 1 s. The delay holds x at
  // 10 through 1.25 s, and at 1.5 s the callback marks x = 10. The second move gives 15 at 2 s and
  // 20 at 2.5 s, and the Hide runs in that same pass.
  const Step steps[] = {{0.5, 5, 0, true}, {0.5, 10, 0, true}, {0.25, 10, 0, true},
                        {0.25, 10, 1, true}, {0.5, 15, 1, true}, {0.5, 20, 1, false}};
  for (const Step& s : steps) {
    pass(s.dt);
    EXPECT_NEAR(probe->getPositionX(), s.x, 1e-3);
    EXPECT_EQ(probe->marks.size(), s.marks);
    EXPECT_EQ(probe->isVisible(), s.visible);
  }
  EXPECT_EQ(probe->marks[0], 10);
  // A finished sequence is no longer counted among the node's running actions.
  EXPECT_EQ(probe->numberOfRunningActions(), 0u);
}

TEST_F(ActionTest, RepeatCountsAndRepeatForever) {
  probe->runAction(CCRepeat::create(
      CCSequence::create(CCMoveBy::create(1, {1, 0}), CCCallFunc::create(probe, callfunc_selector(Probe::mark)),
                         nullptr),
      3));
  // Ten half-second passes make 5 s. Each repeat is a 1 s move followed by a mark, so the marks
  // fall at x = 1, 2 and 3, and the repeat ends after 3 s.
  for (int i = 0; i < 10; ++i) pass(0.5);
  EXPECT_EQ(probe->marks, (std::vector<float>{1, 2, 3}));
  EXPECT_EQ(probe->numberOfRunningActions(), 0u);

  probe->runAction(CCRepeatForever::create(CCRotateBy::create(1, 90)));
  for (int i = 0; i < 10; ++i) pass(0.5);
  // Ten half-second passes at 90 degrees per second give 450, so the rotation is not wrapped to
  // 360.
  EXPECT_NEAR(probe->getRotation(), 450, 1e-3);
  EXPECT_EQ(probe->numberOfRunningActions(), 1u);
}

TEST_F(ActionTest, EaseInValues) {
  struct Case {
    float rate, at, expected;
  };
  // Ease-in gives x = 100 * t^rate. At rate 2 and t = 0.5 that is 100 * 0.25 = 25, at rate 3 it is
  // 12.5, and rate 1 is linear, giving 25 at 0.25.
  const Case cases[] = {{2, 0.5f, 25}, {2, 1, 100}, {3, 0.5f, 12.5f}, {1, 0.25f, 25}};
  for (const Case& c : cases) {
    // MoveTo starts from the current position, so each case starts again from 0 for its expected
    // value to hold.
    probe->setPosition(0, 0);
    probe->runAction(CCEaseIn::create(CCMoveTo::create(1, {100, 0}), c.rate));
    pass(c.at);
    EXPECT_NEAR(probe->getPositionX(), c.expected, 1e-3) << "rate " << c.rate << " at " << c.at;
    // Stops this case's move so the next case's action is the only one moving the probe.
    probe->stopAllActions();
  }
}

TEST_F(ActionTest, StopByTagLeavesTheOthersRunning) {
  CCAction* move = CCMoveBy::create(1, {100, 0});
  move->setTag(5);
  probe->runAction(move);
  probe->runAction(CCFadeTo::create(1, 0));
  pass(0.5);
  EXPECT_EQ(probe->getActionByTag(5), move);
  probe->stopActionByTag(5);
  EXPECT_EQ(probe->getActionByTag(5), nullptr);
  pass(0.5);
  // The move was stopped halfway, at 50, while the untagged fade kept running to 0 at 1 s.
  EXPECT_NEAR(probe->getPositionX(), 50, 1e-3);
  EXPECT_EQ(probe->getOpacity(), 0);
}

TEST_F(ActionTest, SpawnScaleAndRemoveSelf) {
  CCNode* parent = probe->getParent();
  probe->runAction(CCSequence::create(
      CCSpawn::create(CCScaleTo::create(1, 2), CCFadeOut::create(0.5f), CCRotateTo::create(1, 270), nullptr),
      CCRemoveSelf::create(), nullptr));
  // At 0.5 s the scale is halfway from 1 to 2, the 0.5 s fade is complete, and the RotateTo to 270
  // turns toward -90, so it reads -45 at half time.
  pass(0.5);
  EXPECT_NEAR(probe->getScale(), 1.5f, 1e-3);
  EXPECT_EQ(probe->getOpacity(), 0);
  EXPECT_NEAR(probe->getRotation(), -45, 1e-3);  // the short way round, towards -90
  // The extra reference keeps the probe alive after CCRemoveSelf takes it off its parent, so the
  // checks below can still read it. It is dropped at the end.
  probe->retain();
  pass(0.5);
  EXPECT_EQ(probe->getParent(), nullptr);
  EXPECT_EQ(parent->getChildrenCount(), 0u);
  EXPECT_EQ(probe->numberOfRunningActions(), 0u);
  probe->release();
}

TEST_F(ActionTest, OnceSelectorAfterItsDelayAndIntervalRepeats) {
  probe->scheduleOnce(schedule_selector(Probe::once), 1);
  probe->schedule(schedule_selector(Probe::every), 0.5f, 2, 0);
  struct Step {
    double dt;
    int once, every;
  };
  // The once selector fires at 1 s. The every selector fires at 0.5, 1.0 and 1.5 s, so a repeat
  // count of 2 gives three calls in all, and none follow in the last 2 s.
  const Step steps[] = {{0.5, 0, 1}, {0.4, 0, 1}, {0.1, 1, 2}, {0.5, 1, 3}, {2, 1, 3}};
  for (const Step& s : steps) {
    pass(s.dt);
    EXPECT_EQ(probe->onceCalls, s.once);
    EXPECT_EQ(probe->everyCalls, s.every);
  }
}

TEST_F(ActionTest, NodeLeavingWithCleanupStopsItsActionsAndSchedules) {
  // The extra reference lets the probe outlive its removal with cleanup.
  probe->retain();
  probe->schedule(schedule_selector(Probe::every), 0.1f);
  probe->runAction(CCSequence::create(CCDelayTime::create(1), CCCallFunc::create(probe, callfunc_selector(Probe::mark)),
                                      nullptr));
  // After 0.2 s the 0.1 s schedule has fired, but the 1 s delay has not ended.
  pass(0.2);
  int every = probe->everyCalls;
  probe->removeFromParentAndCleanup(true);
  EXPECT_EQ(probe->retainCount(), 1u);  // nothing else holds it
  for (int i = 0; i < 5; ++i) pass(0.5);
  // Cleanup dropped the schedule and the sequence, so 2.5 s later there are no further ticks and
  // no mark.
  EXPECT_EQ(probe->everyCalls, every);
  EXPECT_TRUE(probe->marks.empty());
  probe->release();
}

TEST_F(ActionTest, ACallbackThatRemovesItsOwnNodeEndsTheSequence) {
  struct Remover : CCNode {
    CREATE_FUNC(Remover)
    void removeMe() { removeFromParentAndCleanup(true); }
  };
  Remover* r = Remover::create();
  probe->getParent()->addChild(r);
  r->runAction(CCSequence::create(CCCallFunc::create(r, callfunc_selector(Remover::removeMe)),
                                  CCMoveBy::create(1, {5, 0}), nullptr));
  pass(0.1);
  // A second pass gives the sequence a chance to run its move on the removed node; afterwards only
  // the probe is left under the parent.
  pass(0.1);
  EXPECT_EQ(probe->getParent()->getChildrenCount(), 1u);
}

}  // namespace
