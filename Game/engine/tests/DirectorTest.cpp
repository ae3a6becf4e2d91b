/*
 * Tests of the director's scene lifecycle, its timer-driven loop, pausing, the host view's frame
 * and touch mapping, file search paths and the shared application. LoggingScene appends each
 * lifecycle call and its own destruction to g_events, and SetUp clears that log. The tests can
 * then compare the exact order of enter, exit, cleanup and free. Ticker records the dt of each
 * update and counts its scheduled ticks. Most tests drive frames with pass(), while the loop test
 * moves the clock and drains the main run loop instead.
 */
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Game/engine/tests/EngineTest.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Sandbox.h"

using namespace cocos2d;

namespace {

// Lives at namespace scope because scene destructors write to it after the scenes themselves are
// gone.
std::vector<std::string> g_events;

class LoggingScene : public CCScene {
 public:
  // Sets the name before init so every logged event carries it. Autoreleasing leaves the scene's
  // lifetime to whoever retains it, here the director.
  static LoggingScene* create(const char* name) {
    auto* s = new LoggingScene();
    s->name_ = name;
    s->init();
    s->autorelease();
    return s;
  }
  void onEnter() override {
    g_events.push_back(name_ + " enter");
    CCScene::onEnter();
  }
  void onExit() override {
    g_events.push_back(name_ + " exit");
    CCScene::onExit();
  }
  void cleanup() override {
    g_events.push_back(name_ + " cleanup");
    CCScene::cleanup();
  }
  // Logging the destructor shows when the last reference is dropped.
  ~LoggingScene() override { g_events.push_back(name_ + " freed"); }
  void tapped(CCObject*) { g_events.push_back(name_ + " tapped"); }

 private:
  std::string name_;
};

class Ticker : public CCNode {
 public:
  CREATE_FUNC(Ticker)
  void update(float dt) override { updates.push_back(dt); }
  void tick(float) { ++ticks; }
  std::vector<float> updates;
  int ticks = 0;
};

class DirectorTest : public enginetest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    g_events.clear();
  }
};

TEST_F(DirectorTest, SceneChangesAndEndHappenAtTheNextPass) {
  CCDirector* director = CCDirector::sharedDirector();
  director->runWithScene(LoggingScene::create("A"));
  // runWithScene only queues the scene; it is entered at the next pass.
  EXPECT_TRUE(g_events.empty());
  pass(0.1);
  EXPECT_EQ(g_events, (std::vector<std::string>{"A enter"}));

  director->replaceScene(LoggingScene::create("B"));
  EXPECT_EQ(g_events.size(), 1u);
  pass(0.1);
  // In a single pass the old scene exits, is cleaned up and is freed before the new one enters.
  EXPECT_EQ(g_events, (std::vector<std::string>{"A enter", "A exit", "A cleanup", "A freed", "B enter"}));

  g_events.clear();
  director->end();
  EXPECT_TRUE(g_events.empty());
  pass(0.1);
  // end() also takes effect at the next pass. It leaves no running scene, stops animating and
  // marks the view ended.
  EXPECT_EQ(g_events, (std::vector<std::string>{"B exit", "B cleanup", "B freed"}));
  EXPECT_EQ(director->getRunningScene(), nullptr);
  EXPECT_FALSE(director->isAnimating());
  EXPECT_TRUE(CCEGLView::sharedOpenGLView()->isEnded());
}

TEST_F(DirectorTest, AReplacedSceneWhoseMenuItemTargetsItIsFreed) {
  CCDirector* director = CCDirector::sharedDirector();
  LoggingScene* menuScene = LoggingScene::create("M");
  CCNode* face = CCNode::create();
  face->setContentSize({40, 40});
  // The item's target is the scene itself. The expected log below shows the scene is still freed
  // on replacement.
  CCMenuItemSprite* item = CCMenuItemSprite::create(face, nullptr, menuScene, menu_selector(LoggingScene::tapped));
  menuScene->addChild(CCMenu::create(item, nullptr));
  director->runWithScene(menuScene);
  pass(0.1);
  item->activate();
  director->replaceScene(LoggingScene::create("B"));
  pass(0.1);
  EXPECT_EQ(g_events,
            (std::vector<std::string>{"M enter", "M tapped", "M exit", "M cleanup", "M freed", "B enter"}));
}

TEST_F(DirectorTest, TheLoopIsARepeatingTimerOnTheMainRunLoop) {
  CCDirector* director = CCDirector::sharedDirector();
  // Replaces the huge interval set by EngineTest::SetUp, so the run loop's timer yields a frame
  // every 0.5 s.
  director->setAnimationInterval(0.5);  // frames come from the timer here
  CCScene* scene = CCScene::create();
  Ticker* ticker = Ticker::create();
  scene->addChild(ticker);
  ticker->scheduleUpdate();
  director->runWithScene(scene);
  unsigned int start = director->getTotalFrames();
  for (int i = 0; i < 4; ++i) {
    clock_->advanceSeconds(0.5);
    platform::RunLoop::main()->drain();
  }
  EXPECT_EQ(director->getTotalFrames() - start, 4u);
  // The first pass enters the scene; the later ones update it with the interval's time.
  ASSERT_EQ(ticker->updates.size(), 3u);
  // With the timer driving frames, each update receives the animation interval as its dt.
  EXPECT_FLOAT_EQ(ticker->updates[0], 0.5f);
  director->stopAnimation();
  clock_->advanceSeconds(2);
  platform::RunLoop::main()->drain();
  // After stopAnimation, 2 s of timer time produce no frames.
  EXPECT_EQ(director->getTotalFrames() - start, 4u);
}

TEST_F(DirectorTest, NothingRunsWhilePaused) {
  CCDirector* director = CCDirector::sharedDirector();
  CCScene* scene = CCScene::create();
  Ticker* ticker = Ticker::create();
  scene->addChild(ticker);
  ticker->schedule(schedule_selector(Ticker::tick), 0.1f);
  ticker->runAction(CCMoveBy::create(1, {100, 0}));
  director->runWithScene(scene);
  pass(0);
  // pass(0) enters the scene, and half of the 1 s move brings x to 50.
  pass(0.5);
  EXPECT_NEAR(ticker->getPositionX(), 50, 1e-3);
  int ticks = ticker->ticks;
  director->pause();
  // Passes made while paused advance neither the schedule nor the action.
  for (int i = 0; i < 5; ++i) pass(0.5);
  EXPECT_EQ(ticker->ticks, ticks);
  EXPECT_NEAR(ticker->getPositionX(), 50, 1e-3);
  director->resume();
  pass(0.25);  // the first pass after resuming counts no time
  EXPECT_NEAR(ticker->getPositionX(), 50, 1e-3);
  pass(0.25);
  // The second quarter-second is counted: 50 + 100 * 0.25 = 75.
  EXPECT_NEAR(ticker->getPositionX(), 75, 1e-3);
}

TEST_F(DirectorTest, TheHostViewSetsTheFrameAndForwardsTouchesInDesignSpace) {
  EAGLView* view = EAGLView::viewWithFrame({0, 0, 320, 568}, kEAGLColorFormatRGBA8, kEAGLDepthComponent16, false,
                                           nullptr, false, 0);
  EXPECT_EQ(EAGLView::sharedEGLView(), view);
  EXPECT_EQ(CCEGLView::sharedOpenGLView()->getFrameSize(), CCSize(320, 568));
  // No-border scaling uses the larger of 320 / 640 = 0.5 and 568 / 960 ≈ 0.592, so the design
  // covers the whole frame and is cut at its sides.
  CCEGLView::sharedOpenGLView()->setDesignResolutionSize(640, 960, kResolutionNoBorder);
  struct Probe : CCLayer {
    CREATE_FUNC(Probe)
    bool ccTouchBegan(CCTouch* touch, CCEvent*) override {
      at = touch->getLocation();
      // Returning false leaves the touch unclaimed; only its location is needed.
      return false;
    }
    CCPoint at;
  };
  Probe* probe = Probe::create();
  probe->setTouchEnabled(true);
  CCScene* scene = CCScene::create();
  scene->addChild(probe);
  CCDirector::sharedDirector()->runWithScene(scene);
  pass(0);
  view->touchesBegan(1, 160, 284);  // the middle of the screen is the middle of the design
  EXPECT_NEAR(probe->at.x, 320, 1e-3);
  EXPECT_NEAR(probe->at.y, 480, 1e-3);
}

TEST_F(DirectorTest, FilesAreFoundThroughTheSearchPaths) {
  CCFileUtils* files = CCFileUtils::sharedFileUtils();
  std::string data = dataPath("");
  // With no search paths set, the name comes back unchanged.
  EXPECT_EQ(files->fullPathForFilename("sheet.plist"), "sheet.plist");
  // The missing directory is passed over and the file is found in the data directory.
  files->setSearchPaths({"/nowhere", data});
  EXPECT_EQ(files->fullPathForFilename("sheet.plist"), (std::filesystem::path(data) / "sheet.plist").string());
  // The frame cache finds the sheet by its bare name through the same search paths.
  EXPECT_TRUE(CCSpriteFrameCache::sharedSpriteFrameCache()->addSpriteFramesWithFile("sheet.plist"));
}

TEST_F(DirectorTest, RelativeSearchPathsLieInTheResourceFolder) {
  // The bundle path is saved so it can be restored; relative search paths resolve under it.
  const std::string before = platform::Sandbox::bundlePath();
  const auto bundle = platform::testing::tempDir() / "bundle";
  std::filesystem::create_directories(bundle / "iphonehd");
  std::ofstream(bundle / "iphonehd" / "face.png") << "x";
  platform::Sandbox::setBundlePath(bundle.string());
  CCFileUtils* files = CCFileUtils::sharedFileUtils();
  files->setSearchPaths({"iphonehd", "config"});
  EXPECT_EQ(files->fullPathForFilename("face.png"), (bundle / "iphonehd" / "face.png").string());
  // A file found under no search path comes back as the name given.
  EXPECT_EQ(files->fullPathForFilename("none.png"), "none.png");
  platform::Sandbox::setBundlePath(before);
}

// Counts launches so the test can see that run() launched it exactly once.
struct StaticApp : CCApplication {
  bool applicationDidFinishLaunching() override {
    ++launches;
    return true;
  }
  void applicationDidEnterBackground() override {}
  void applicationWillEnterForeground() override {}
  int launches = 0;
};
// Built by a static initialiser, as the app does.
StaticApp g_staticApp;

TEST_F(DirectorTest, TheApplicationBuiltByAStaticInitialiserIsTheSharedOne) {
  EXPECT_EQ(CCApplication::sharedApplication(), &g_staticApp);
  // run() calls applicationDidFinishLaunching and returns 0.
  EXPECT_EQ(CCApplication::sharedApplication()->run(), 0);
  EXPECT_EQ(g_staticApp.launches, 1);
}

}  // namespace
