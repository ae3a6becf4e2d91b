// Enemies, the board and the timing policy on the manual clock with the seeded generator.

#include <algorithm>

#include "Game/moatkeep/Classes/HoleBox.h"
#include "Game/moatkeep/tests/GameTestSupport.h"

namespace {

using namespace cocos2d;

// Records a "showing <kind>" or "hit <kind>" line for each such event, so tests count by exact
// text. Shown and hiding events are ignored, and hidden events are only counted.
class RecordingEnemyListener : public EnemyStateListener {
 public:
  void onEnemyShowing(Enemy* e) override { events.push_back("showing " + std::to_string(e->kind())); }
  void onEnemyShown(Enemy*) override {}
  void onEnemyHiding(Enemy*) override {}
  void onEnemyHidden(Enemy*) override { ++hidden; }
  void onEnemyHit(Enemy* e) override { events.push_back("hit " + std::to_string(e->kind())); }
  std::vector<std::string> events;
  int hidden = 0;
  size_t count(const std::string& e) const { return static_cast<size_t>(std::count(events.begin(), events.end(), e)); }
};

// Lets a test fix the time left in the level, which the box reads through setCountdown.
class FixedCountdown : public CountdownDelegate {
 public:
  float left = 30;
  float timeLeft() override { return left; }
};

// Takes every touch that reaches it, after the enemies.
class TouchProbe : public CCTargetedTouchDelegate {
 public:
  // Claiming every touch makes began count exactly the touches that no enemy swallowed.
  bool ccTouchBegan(CCTouch*, CCEvent*) override {
    ++began;
    return true;
  }
  int began = 0;
};

// Sets only these four fields; every other field keeps LevelConfig's default.
LevelConfig holeBoxLevel(int time, int total, float atOnce, float lover) {
  LevelConfig level;
  level.levelTime = time;
  level.totalEnemy = total;
  level.maxComeOutAtOnce = atOnce;
  level.loverProbability = lover;
  return level;
}

class HoleBoxTest : public gametest::GameTest {
 protected:
  // The sheets are loaded before HoleBox::create. pass(0) runs one director pass so the scene is
  // already running when a test starts.
  void SetUp() override {
    GameTest::SetUp();
    loadSheets();
    CCScene* scene = CCScene::create();
    box = HoleBox::create(GameScene_holes());
    ASSERT_NE(box, nullptr);
    box->setStateListener(&listener);
    scene->addChild(box);
    CCDirector::sharedDirector()->runWithScene(scene);
    pass(0);
  }
  // There are seven hole positions, so the board is full at seven enemies, which
  // LoversTakeHolesButNotTheLimit relies on.
  static std::vector<CCPoint> GameScene_holes() {
    return {{0.3f, 0.2f}, {0.7f, 0.2f}, {0.15f, 0.4f}, {0.5f, 0.4f}, {0.85f, 0.4f}, {0.3f, 0.55f}, {0.7f, 0.55f}};
  }
  // The box is given the address of the fixture's copy rather than the caller's level. That copy
  // outlives the caller's level and lets a test change the limits while the box runs.
  void play(LevelConfig& level) {
    level_ = level;
    box->setLevelConfig(&level_);
    box->startComeOut();
  }
  // Adds the result of the comparison, 0 or 1, for each shown enemy.
  size_t shownOfKind(int kind) const {
    size_t n = 0;
    for (Enemy* e : box->shownEnemies()) n += e->kind() == kind;
    return n;
  }
  Enemy* firstShown() const { return box->shownEnemies().empty() ? nullptr : *box->shownEnemies().begin(); }

  HoleBox* box = nullptr;
  RecordingEnemyListener listener;
  LevelConfig level_;
};

TEST_F(HoleBoxTest, TimingPolicySpacesTheLevelsEnemies) {
  struct Case {
    int time, total;
    float atOnce, interval, stay;
  };
  // The expected numbers fit interval = time / (total + atOnce - 1) and stay = interval * atOnce.
  // For the first case, 30 / (19 + 2 - 1) = 1.5 and 1.5 * 2 = 3.
  for (const Case c : {Case{30, 19, 2, 1.5f, 3.0f}, Case{30, 10, 1, 3.0f, 3.0f}, Case{20, 8, 3, 2.0f, 6.0f}}) {
    LevelConfig level = holeBoxLevel(c.time, c.total, c.atOnce, 0);
    TimingComeOut policy;
    policy.init(&level);
    EXPECT_FLOAT_EQ(policy.interval(), c.interval);
    EXPECT_FLOAT_EQ(policy.update(0), c.stay) << "the first update is already due";
    // After reset, elapsed time adds up over calls: 0.9 of an interval gives 0, and another 0.11
    // crosses the interval and returns the stay.
    policy.reset();
    EXPECT_EQ(policy.update(c.interval * 0.9f), 0);
    EXPECT_FLOAT_EQ(policy.update(c.interval * 0.11f), c.stay);
  }
  // A level whose divisor is not positive brings nothing out (and divides by nothing).
  for (const auto& [total, atOnce] : {std::pair{0, 1.0f}, std::pair{0, 0.5f}, std::pair{-3, 2.0f}}) {
    // A total of 0 with atOnce 0.5 makes the divisor -0.5, and a total of -3 with atOnce 2 makes
    // it -2.
    LevelConfig level = holeBoxLevel(30, total, atOnce, 0);
    TimingComeOut policy;
    policy.init(&level);
    EXPECT_EQ(policy.update(100), 0) << total << " " << atOnce;
  }
  // The same kind of level, run through the box, brings nothing out in three seconds.
  LevelConfig broken = holeBoxLevel(30, 0, 1, 0);
  play(broken);
  run(3);
  EXPECT_EQ(box->shownCount(), 0);
}

TEST_F(HoleBoxTest, OneAtOnceWaitsForTheCoolOffAndThenComesOutInThatFrame) {
  LevelConfig level = holeBoxLevel(30, 19, 1, 0);
  level_ = level;
  box->setLevelConfig(&level_);
  // An enemy placed by hand before the come-out starts already fills the one-at-once limit.
  ASSERT_TRUE(box->showEnemy(1, 10, 0));
  box->startComeOut();
  run(3);
  EXPECT_EQ(box->shownEnemies().size(), 1u) << "a second never comes out while one is shown";
  Enemy* first = firstShown();
  first->hideNow();
  // Passes frames until the hidden enemy leaves the shown set, for at most one second of frames.
  for (int i = 0; i < 60 && box->shownEnemies().count(first); ++i) {
    pass(1.0 / 60);
  }
  EXPECT_FALSE(first->isBusy());
  ASSERT_EQ(box->shownEnemies().size(), 1u) << "the held-back enemy came out in the cool-off's frame";
  // shownCount expects 1, so the enemy placed with showEnemy is not counted; only the one brought
  // by the come-out is.
  EXPECT_EQ(box->shownCount(), 1);
}

TEST_F(HoleBoxTest, LoversTakeHolesButNotTheLimit) {
  LevelConfig level = holeBoxLevel(30, 19, 1, 0);
  level_ = level;
  box->setLevelConfig(&level_);
  // Three lovers are placed by hand, yet a kind 1 enemy still comes out in the first frame.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(box->showEnemy(2, 20, 0));
  box->startComeOut();
  pass(1.0 / 60);
  EXPECT_EQ(shownOfKind(1), 1u) << "lovers do not count against MaxComeOutAtOnce";
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(box->showEnemy(2, 20, 0));
  EXPECT_EQ(box->shownEnemies().size(), box->holeCount());
  EXPECT_FALSE(box->showEnemy(2, 20, 0)) << "no hole left";
  // Raising the limit on the level the box reads shows that the full board holds the rest back,
  // not the limit.
  level_.maxComeOutAtOnce = 5;
  run(5);
  EXPECT_EQ(shownOfKind(1), 1u) << "a full board brings nothing out";
}

TEST_F(HoleBoxTest, AnEnemyThatWouldOutliveTheLevelStaysIn) {
  FixedCountdown countdown;
  countdown.left = 3;
  box->setCountdown(&countdown);
  struct Case {
    int time;
    bool comesOut;
  };
  // Stays of 3.6 s and 3.4 s (two at once, nine planned): 3 s + 0.5 s decides.
  for (const Case c : {Case{18, false}, Case{17, true}}) {
    // Stopping and running for one second let the previous case finish; before makes the check
    // count only this case's come-out.
    box->stopComeOut();
    run(1);
    const int before = box->shownCount();
    LevelConfig level = holeBoxLevel(c.time, 9, 2, 0);
    play(level);
    // One frame is enough because the policy's first update is due at once.
    pass(1.0 / 60);
    EXPECT_EQ(box->shownCount() - before, c.comesOut ? 1 : 0) << c.time;
  }
}

TEST_F(HoleBoxTest, LoverChanceZeroNeverOneAlways) {
  LevelConfig never = holeBoxLevel(30, 19, 2, 0);
  play(never);
  run(15);
  // With a 1.5 s interval, fifteen seconds bring out at least eight enemies, none of them lovers.
  EXPECT_GE(box->shownCount(), 8);
  EXPECT_EQ(listener.count("showing 2"), 0u);

  box->stopComeOut();
  run(2);
  // Clearing the events and noting before make the second half count only its own come-outs.
  listener.events.clear();
  const int before = box->shownCount();
  LevelConfig always = holeBoxLevel(30, 19, 2, 1);
  play(always);
  run(10);
  // With a lover chance of one, every come-out since before is a lover.
  EXPECT_EQ(listener.count("showing 2"), static_cast<size_t>(box->shownCount() - before));
}

TEST_F(HoleBoxTest, TouchesHitOnceDieOutOnHideInAndAreSwallowedWhenDisabled) {
  TouchProbe probe;
  // The probe is registered with swallowing, so it counts the touches that reach it without
  // passing them on.
  CCDirector::sharedDirector()->getTouchDispatcher()->addTargetedDelegate(&probe, 1, true);
  LevelConfig level = holeBoxLevel(30, 19, 1, 0);
  level_ = level;
  box->setLevelConfig(&level_);
  box->setEnemiesTouchEnabled(true);

  // Waiting out its delay the enemy is invisible: nothing to hit.
  ASSERT_TRUE(box->showEnemy(1, 3, 0.5f));
  Enemy* enemy = firstShown();
  // During its delay the enemy takes no hit, so this touch goes on to the probe.
  tap(middleOf(enemy));
  EXPECT_EQ(listener.count("hit 1"), 0u);
  run(1);
  tap(middleOf(enemy));
  // A second touch id makes this a new touch, yet an enemy that was already hit takes no further
  // hit.
  tap(middleOf(enemy), 2);
  EXPECT_EQ(listener.count("hit 1"), 1u) << "a second touch does nothing";
  EXPECT_NE(enemy->getActionByTag(Enemy::kHitTag), nullptr);
  // Only the tap made during the delay reached the probe; the enemy swallowed both later taps.
  EXPECT_EQ(probe.began, 1) << "the enemy swallows its touches";
  run(3);
  EXPECT_FALSE(enemy->isBusy());

  // A touch while hiding in ends it at once with the last die-out frame.
  ASSERT_TRUE(box->showEnemy(1, 1, 0));
  enemy = firstShown();
  // 0.75 s after it shows, the enemy is hiding in.
  run(0.75);
  ASSERT_NE(enemy->getActionByTag(Enemy::kHideInTag), nullptr);
  tap(middleOf(enemy));
  EXPECT_EQ(enemy->getActionByTag(Enemy::kHideInTag), nullptr);
  ASSERT_NE(enemy->getActionByTag(Enemy::kDieOutTag), nullptr);
  pass(0.01);
  EXPECT_TRUE(enemy->isFrameDisplayed(CCSpriteFrameCache::sharedSpriteFrameCache()->spriteFrameByName(
      enemy->config()->frames[kDieOutAction].back().c_str())));
  run(0.5);
  EXPECT_FALSE(enemy->isBusy());

  // Disabled: the touch is taken and nothing happens.
  box->setEnemiesTouchEnabled(false);
  ASSERT_TRUE(box->showEnemy(1, 3, 0));
  enemy = firstShown();
  run(0.5);
  const int probed = probe.began;
  tap(middleOf(enemy));
  // The count stays at two, the second hit being the touch during hide-in. The disabled box still
  // takes the touch away from the probe.
  EXPECT_EQ(listener.count("hit 1"), 2u);
  EXPECT_EQ(probe.began, probed);
  // The probe lives on the stack, so it is removed from the dispatcher before the test returns.
  CCDirector::sharedDirector()->getTouchDispatcher()->removeDelegate(&probe);
}

}  // namespace
