// The life board: indicators over slots, listeners told of every change, and the limits.

#include "Game/moatkeep/Classes/LifeBoard.h"
#include "Game/moatkeep/tests/GameTestSupport.h"

namespace {

using namespace cocos2d;

class RecordingLifeListener : public LifeBoardStateListener {
 public:
  // takeOver_ is what both before-hooks return; a listener built with true claims the indicator,
  // so the board leaves it shown.
  explicit RecordingLifeListener(bool takeOver = false) : takeOver_(takeOver) {}
  // Each sprite the board asks about is recorded, so a test can count how many listeners were
  // consulted before a change.
  bool beforeIncrease(CCSprite* s) override {
    asked.push_back(s);
    return takeOver_;
  }
  bool beforeDecrease(CCSprite* s) override {
    asked.push_back(s);
    return takeOver_;
  }
  void onLifeChanged(int o, int n) override { changes.emplace_back(o, n); }
  std::vector<std::pair<int, int>> changes;
  std::vector<CCSprite*> asked;

 private:
  bool takeOver_;
};

class LifeBoardTest : public gametest::GameTest {
 protected:
  // The sheets are loaded first so both frame lookups find "ic_life" and "ic_life_slot"; n is the
  // board's maximum and also its starting life count.
  LifeBoard* board(int n) {
    loadSheets();
    auto* frames = CCSpriteFrameCache::sharedSpriteFrameCache();
    return LifeBoard::createWithFrames(n, frames->spriteFrameByName("ic_life"),
                                       frames->spriteFrameByName("ic_life_slot"));
  }
  // Gives one entry per indicator in board order, true where that indicator is still visible.
  static std::vector<bool> shown(LifeBoard* b) {
    std::vector<bool> out;
    for (CCSprite* s : b->indicators()) out.push_back(s->isVisible());
    return out;
  }
};

TEST_F(LifeBoardTest, ANewBoardIsFullAndLaidOutInCells) {
  LifeBoard* b = board(3);
  EXPECT_EQ(b->lifeNum(), 3);
  EXPECT_EQ(b->slots().size(), 3u);
  EXPECT_EQ(shown(b), (std::vector<bool>{true, true, true}));
  b->setSpacing(10);
  // A cell is one indicator width plus the spacing, w. Three cells make the board 3w wide, and
  // indicator i sits at its cell's centre, (i + 0.5) * w, so index 2 lands at 2.5w; its slot
  // shares that position.
  const float w = b->indicators()[0]->getContentSize().width + 10;
  EXPECT_FLOAT_EQ(b->getContentSize().width, 3 * w);
  EXPECT_FLOAT_EQ(b->indicators()[2]->getPositionX(), 2.5f * w);
  EXPECT_TRUE(b->slots()[2]->getPosition() == b->indicators()[2]->getPosition());
}

TEST_F(LifeBoardTest, ChangesTellEveryListenerOnceAndTheFirstTakerKeepsTheIndicator) {
  LifeBoard* b = board(3);
  RecordingLifeListener plain, other;
  b->addStateListener(&plain);
  b->addStateListener(&other);
  // Adding the same listener twice and adding null are still expected to leave each listener with
  // exactly one record per change.
  b->addStateListener(&other);
  b->addStateListener(nullptr);

  // Decreasing from 3 hides the rightmost indicator by default, index 2.
  EXPECT_EQ(b->lifeDecrease(), 2);
  EXPECT_EQ(shown(b), (std::vector<bool>{true, true, false}));
  EXPECT_EQ(plain.changes, (std::vector<std::pair<int, int>>{{3, 2}}));
  EXPECT_EQ(other.changes, plain.changes);

  EXPECT_EQ(b->lifeIncrease(), 3);
  EXPECT_EQ(shown(b), (std::vector<bool>{true, true, true}));
  EXPECT_EQ(plain.changes.back(), std::make_pair(2, 3));
  EXPECT_EQ(plain.changes.size(), 2u);

  // From the right, the first indicator goes.
  EXPECT_EQ(b->lifeDecrease(true), 2);
  EXPECT_EQ(shown(b), (std::vector<bool>{false, true, true}));

  // A listener that takes over keeps the indicator; later listeners are not asked, yet told.
  RecordingLifeListener taker(true), otherTaker(true);
  LifeBoard* c = board(3);
  c->addStateListener(&taker);
  c->addStateListener(&otherTaker);
  EXPECT_EQ(c->lifeDecrease(), 2);
  EXPECT_TRUE(c->indicators()[2]->isVisible());
  // There is one ask and two change records in all: taker returns true and the asking stops, yet
  // both listeners hear of 3 to 2.
  EXPECT_EQ(taker.asked.size() + otherTaker.asked.size(), 1u);
  EXPECT_EQ(taker.changes.size() + otherTaker.changes.size(), 2u);
}

TEST_F(LifeBoardTest, LimitsLeaveTheBoardAlone) {
  LifeBoard* b = board(3);
  RecordingLifeListener l;
  b->addStateListener(&l);
  EXPECT_EQ(b->lifeIncrease(), 3) << "at the maximum";
  // A negative count is ignored and leaves 3; a count of 0 hides everything and reports a single
  // change, 3 to 0, after which a decrease at zero changes nothing.
  b->setLifeNum(-1);
  EXPECT_EQ(b->lifeNum(), 3);
  b->setLifeNum(0);
  EXPECT_EQ(b->lifeDecrease(), 0) << "at zero";
  EXPECT_EQ(l.changes, (std::vector<std::pair<int, int>>{{3, 0}}));

  LifeBoard* five = board(5);
  // Counts above the maximum are clamped to it, so 7 on a five-slot board gives 5.
  five->setLifeNum(7);
  EXPECT_EQ(five->lifeNum(), 5);

  // Shrinking drops the last indicator and slot and cuts the lives without telling anyone.
  LifeBoard* s = board(3);
  RecordingLifeListener quiet;
  s->addStateListener(&quiet);
  s->setMaxLifeNum(2);
  EXPECT_EQ(s->lifeNum(), 2);
  EXPECT_EQ(s->indicators().size(), 2u);
  EXPECT_EQ(s->slots().size(), 2u);
  // The two remaining indicators and two remaining slots are the board's four children.
  EXPECT_EQ(s->getChildrenCount(), 4u);
  EXPECT_TRUE(quiet.changes.empty());
}

}  // namespace
