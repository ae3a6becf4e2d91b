/*
 * Drives a CCTableView and two storage services through EngineTest's scene. Rows is both the data
 * source and the delegate of a 100 x 100 table of 100 x 40 cells. It counts cells made against
 * cells dequeued and records touched indices. TableTest builds and runs the scene, reloads the
 * table, and uses shown() to list the indices that currently have a cell. The table tests move the
 * view by offset or by touches injected into the GL view, while StorageTest checks that user
 * defaults survive a purge and that the audio engine logs its calls.
 */
#include <string>
#include <vector>

#include "Game/engine/tests/EngineTest.h"

using namespace cocos2d;
using namespace cocos2d::extension;

namespace {

// Rows of 100 x 40 in a 100 x 100 view: two and a half rows show.
class Rows : public CCNode, public CCTableViewDataSource, public CCTableViewDelegate {
 public:
  CREATE_FUNC(Rows)
  CCSize cellSizeForTable(CCTableView*) override { return {100, 40}; }
  unsigned int numberOfCellsInTableView(CCTableView*) override { return count; }
  // A recycled cell from dequeueCell counts as reused; only when none is queued is a new one
  // created and counted as made.
  CCTableViewCell* tableCellAtIndex(CCTableView* table, unsigned int) override {
    CCTableViewCell* cell = table->dequeueCell();
    if (cell) {
      ++reused;
    } else {
      cell = CCTableViewCell::create();
      ++made;
    }
    return cell;
  }
  void tableCellTouched(CCTableView*, CCTableViewCell* cell) override { touched.push_back(cell->getIdx()); }
  // The table reads this on each reloadData, so tests change it and then reload.
  unsigned int count = 10;
  int made = 0, reused = 0;
  std::vector<unsigned int> touched;
};

class TableTest : public enginetest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    rows = Rows::create();
    CCScene* scene = CCScene::create();
    scene->addChild(rows);
    table = CCTableView::create(rows, {100, 100});
    table->setDelegate(rows);
    table->setVerticalFillOrder(kCCTableViewFillTopDown);
    table->setPosition(0, 0);
    scene->addChild(table);
    CCDirector::sharedDirector()->runWithScene(scene);
    pass(0);
    table->reloadData();
  }
  // Lists, in ascending order, the indices for which cellAtIndex returns a cell, which are the
  // rows the table holds as used cells at the current offset.
  std::vector<unsigned int> shown() const {
    std::vector<unsigned int> idx;
    for (unsigned int i = 0; i < rows->count; ++i) {
      if (table->cellAtIndex(i)) idx.push_back(i);
    }
    return idx;
  }
  Rows* rows = nullptr;
  CCTableView* table = nullptr;
};

TEST_F(TableTest, TopDownFillShowsTheFirstRowsAtTheTop) {
  // Ten rows of 40 make a container 400 high. Top-down fill puts the container's top at the view's
  // top, so the offset is -(400 - 100) = -300. Row i sits at y 400 - 40(i + 1): row 0 at 360 and
  // row 2 at 280. The view's y 300..400 reaches rows 0 to 2.
  EXPECT_EQ(table->getContainer()->getContentSize(), CCSize(100, 400));
  EXPECT_EQ(table->getContentOffset(), CCPoint(0, -300));
  EXPECT_EQ(shown(), (std::vector<unsigned int>{0, 1, 2}));
  EXPECT_EQ(table->cellAtIndex(0)->getPosition(), CCPoint(0, 360));
  EXPECT_EQ(table->cellAtIndex(2)->getPosition(), CCPoint(0, 280));
}

TEST_F(TableTest, ScrollingReusesCellsAndOffsetsSelectRows) {
  struct Case {
    float offsetY;
    std::vector<unsigned int> rows;
  };
  // An offset o shows container y -o..-o+100. At -260 that is 260..360, where row 0 (360..400)
  // only touches the edge and row 3 (240..280) is partly in. At -230 row 4 (200..240) enters, and
  // at 0 the bottom rows 7 to 9 show.
  const Case cases[] = {{-300, {0, 1, 2}}, {-260, {1, 2, 3}}, {-250, {1, 2, 3}}, {-230, {1, 2, 3, 4}}, {0, {7, 8, 9}}, {-300, {0, 1, 2}}};
  for (const Case& c : cases) {
    table->setContentOffset({0, c.offsetY});
    EXPECT_EQ(shown(), c.rows) << c.offsetY;
    EXPECT_EQ(table->usedCellCount(), c.rows.size());
  }
  // At most four rows are live at once (at -230), so four cells are enough once scrolled-off cells
  // are reused.
  EXPECT_LE(rows->made, 4);
  EXPECT_GT(rows->reused, 0);
}

TEST_F(TableTest, ReloadAsksForTheNewCountAndGoesBackToTheTop) {
  table->setContentOffset({0, 0});
  rows->count = 2;
  table->reloadData();
  // Two rows of 40 make an 80-high container; with a count of 0 no cell is used at all.
  EXPECT_EQ(table->getContainer()->getContentSize(), CCSize(100, 80));
  EXPECT_EQ(shown(), (std::vector<unsigned int>{0, 1}));
  rows->count = 0;
  table->reloadData();
  EXPECT_EQ(table->usedCellCount(), 0u);
}

TEST_F(TableTest, ATapTouchesTheCellADragScrolls) {
  // Sends begin, an optional move and end for one finger in view coordinates (origin at the
  // top-left). A move is sent only when the end point differs, so equal points make a tap.
  auto touch = [](int id, float x0, float y0, float x1, float y1) {
    CCEGLView* view = CCEGLView::sharedOpenGLView();
    view->handleTouchesBegin(1, &id, &x0, &y0);
    if (x0 != x1 || y0 != y1) view->handleTouchesMove(1, &id, &x1, &y1);
    view->handleTouchesEnd(1, &id, &x1, &y1);
  };
  // The view is at the bottom-left: design y 0..100 is view y 860..960; row 0 is at the top.
  touch(1, 50, 870, 50, 870);
  // View y 870 is design y 90, which at offset -300 is container y 390, inside row 0 (360..400).
  EXPECT_EQ(rows->touched, (std::vector<unsigned int>{0}));
  touch(2, 50, 950, 50, 930);  // a drag 20 points up moves the content up, and touches nothing
  EXPECT_EQ(rows->touched.size(), 1u);
  touch(3, 50, 950, 50, 910);  // 40 more
  // Each drag moves the offset by the finger's upward travel: -300 + 20 = -280, then -280 + 40 =
  // -240. Container y 240..340 then shows rows 1 to 3.
  EXPECT_EQ(table->getContentOffset(), CCPoint(0, -240));
  EXPECT_EQ(shown(), (std::vector<unsigned int>{1, 2, 3}));
  touch(4, 50, 950, 50, 100);  // far past the end: back to the last rows when the finger lifts
  // The 850-point drag leaves the offset far above 0, and ten passes of 0.05 s let it settle back
  // at the 0 limit.
  for (int i = 0; i < 10; ++i) pass(0.05);
  EXPECT_EQ(table->getContentOffset(), CCPoint(0, 0));
  EXPECT_EQ(shown(), (std::vector<unsigned int>{7, 8, 9}));
}

class StorageTest : public enginetest::EngineTest {};

TEST_F(StorageTest, UserDefaultsSurviveAReopen) {
  CCUserDefault* defaults = CCUserDefault::sharedUserDefault();
  // With no stored "sound" yet, the given default of true comes back.
  EXPECT_TRUE(defaults->getBoolForKey("sound", true));
  defaults->setBoolForKey("sound", false);
  defaults->setIntegerForKey("level", 7);
  defaults->setStringForKey("name", "小明");
  defaults->setDoubleForKey("best", 12.5);
  defaults->flush();
  // The checks after the purge and the fresh sharedUserDefault test what the flush kept.
  CCUserDefault::purgeSharedUserDefault();
  defaults = CCUserDefault::sharedUserDefault();
  EXPECT_FALSE(defaults->getBoolForKey("sound", true));
  EXPECT_EQ(defaults->getIntegerForKey("level"), 7);
  EXPECT_EQ(defaults->getStringForKey("name"), "小明");
  EXPECT_DOUBLE_EQ(defaults->getDoubleForKey("best"), 12.5);
  // A missing key yields the default passed in.
  EXPECT_EQ(defaults->getIntegerForKey("absent", 3), 3);
}

TEST_F(StorageTest, TheAudioEngineLogsEveryCallInOrder) {
  using CocosDenshion::SimpleAudioEngine;
  SimpleAudioEngine* audio = SimpleAudioEngine::sharedEngine();
  audio->preloadBackgroundMusic("home.mp3");
  audio->playBackgroundMusic("home.mp3", true);
  EXPECT_TRUE(audio->isBackgroundMusicPlaying());
  // The effect id returned here is the one stopEffect logs, which is 1 in this run.
  unsigned int hit = audio->playEffect("hit.mp3");
  audio->stopEffect(hit);
  audio->pauseBackgroundMusic();
  audio->setEffectsVolume(2);
  audio->stopBackgroundMusic(true);
  EXPECT_FALSE(audio->isBackgroundMusicPlaying());
  // The log records the clamped volume, so 2 is logged as 1; the loop and release flags are logged
  // as 1 or 0.
  EXPECT_EQ(audio->log(), (std::vector<std::string>{"preloadBackgroundMusic home.mp3", "playBackgroundMusic home.mp3 loop=1",
                                                    "playEffect hit.mp3 loop=0", "stopEffect 1", "pauseBackgroundMusic",
                                                    "setEffectsVolume 1", "stopBackgroundMusic release=1"}));
  // After end(), the next sharedEngine starts with an empty log.
  SimpleAudioEngine::end();
  EXPECT_TRUE(SimpleAudioEngine::sharedEngine()->log().empty());
}

}  // namespace
