/*
 * Checks how touches injected through the GL view reach layers and menus via the touch dispatcher,
 * and how the back key reaches layers. TouchLayer writes each began, ended and back event, tagged
 * with its name, to the shared g_log. It registers as a targeted delegate with a chosen priority
 * and swallow flag, and it can remove another node while a touch is being dispatched. TouchTest
 * runs an empty scene and clears g_log before each test; tap sends a begin and an end at the same
 * point.
 */
#include <string>
#include <vector>

#include "Game/engine/tests/EngineTest.h"

using namespace cocos2d;

namespace {

// Every TouchLayer writes here, and tests compare the whole sequence against what they expect; it
// is cleared in SetUp and for each case.
std::vector<std::string> g_log;

// A full-screen layer that records its touches and claims them when told to.
class TouchLayer : public CCLayer {
 public:
  // The fields are set before setTouchEnabled because registerWithTouchDispatcher reads priority_
  // and swallows_ when the layer registers.
  static TouchLayer* create(const char* name, int priority, bool claims, bool swallows) {
    auto* l = new TouchLayer();
    l->init();
    l->name_ = name;
    l->priority_ = priority;
    l->claims_ = claims;
    l->swallows_ = swallows;
    l->setTouchEnabled(true);
    l->autorelease();
    return l;
  }
  void registerWithTouchDispatcher() override {
    CCDirector::sharedDirector()->getTouchDispatcher()->addTargetedDelegate(this, priority_, swallows_);
  }
  // The return value claims the touch. Only a claiming layer gets ccTouchEnded, and a swallowing
  // layer hides the touch from later delegates only when it also claims.
  bool ccTouchBegan(CCTouch*, CCEvent*) override {
    g_log.push_back(name_ + " began");
    // The removal happens in the middle of dispatching this same touch.
    if (victim) victim->removeFromParentAndCleanup(true);
    return claims_;
  }
  void ccTouchEnded(CCTouch*, CCEvent*) override { g_log.push_back(name_ + " ended"); }
  void keyBackClicked() override { g_log.push_back(name_ + " back"); }
  CCNode* victim = nullptr;

 private:
  std::string name_;
  int priority_ = 0;
  bool claims_ = false, swallows_ = false;
};

class Target : public CCNode {
 public:
  CREATE_FUNC(Target)
  void tapped(CCObject* sender) { senders.push_back(sender); }
  std::vector<CCObject*> senders;
};

class TouchTest : public enginetest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    g_log.clear();
    scene = CCScene::create();
    CCDirector::sharedDirector()->runWithScene(scene);
    pass(0);
  }
  // A tap at a point of the 640 x 960 view (origin at the top-left).
  static void tap(float x, float y, int id = 1) {
    CCEGLView* view = CCEGLView::sharedOpenGLView();
    view->handleTouchesBegin(1, &id, &x, &y);
    view->handleTouchesEnd(1, &id, &x, &y);
  }
  CCScene* scene = nullptr;
};

TEST_F(TouchTest, TouchesAreClaimedByPriorityAndSwallowed) {
  struct Layer {
    const char* name;
    int priority;
    bool claims, swallows;
  };
  struct Case {
    std::vector<Layer> layers;  // in registration order
    std::vector<std::string> log;
  };
  // Lower priority values are asked first, and equal priorities go in registration order. In the
  // third case high swallows but does not claim, so low still gets the touch and only low sees the
  // end.
  const Case cases[] = {
      {{{"low", 5, true, false}, {"high", -5, true, false}}, {"high began", "low began", "high ended", "low ended"}},
      {{{"low", 5, true, false}, {"high", -5, true, true}}, {"high began", "high ended"}},
      {{{"low", 5, true, false}, {"high", -5, false, true}}, {"high began", "low began", "low ended"}},
      {{{"first", 0, true, true}, {"second", 0, true, true}}, {"first began", "first ended"}},
  };
  for (const Case& c : cases) {
    // Removing all children between cases takes their layers off the scene, so each case starts
    // with only its own delegates.
    scene->removeAllChildren();
    g_log.clear();
    for (const Layer& l : c.layers) scene->addChild(TouchLayer::create(l.name, l.priority, l.claims, l.swallows));
    tap(100, 100);
    EXPECT_EQ(g_log, c.log);
  }
}

TEST_F(TouchTest, ANodeRemovedDuringDispatchIsNotReachedAndItsRegistrationGoes) {
  TouchLayer* first = TouchLayer::create("first", -1, false, false);
  TouchLayer* second = TouchLayer::create("second", 1, true, false);
  first->victim = second;
  scene->addChild(first);
  scene->addChild(second);
  tap(10, 10);
  // first (priority -1) is asked before second (priority 1) and removes it, so second's
  // ccTouchBegan never runs.
  EXPECT_EQ(g_log, (std::vector<std::string>{"first began"}));
  EXPECT_FALSE(CCDirector::sharedDirector()->getTouchDispatcher()->isRegistered(second));
  first->victim = nullptr;
  pass(0.1);  // second is freed with the pool
  g_log.clear();
  tap(10, 10);
  // Only first remains registered, so the second tap logs first alone.
  EXPECT_EQ(g_log, (std::vector<std::string>{"first began"}));
}

TEST_F(TouchTest, MenuItemsAndTogglesFireFromInjectedTouches) {
  Target* target = Target::create();
  scene->addChild(target);
  auto box = [](float w, float h) {
    CCNode* n = CCNode::create();
    n->setContentSize({w, h});
    return n;
  };
  CCMenuItemSprite* button =
      CCMenuItemSprite::create(box(100, 50), box(100, 50), target, menu_selector(Target::tapped));
  button->setPosition(-200, 0);  // menu at the centre (320, 480): button spans x 70..170, y 455..505
  CCMenuItemToggle* toggle = CCMenuItemToggle::createWithTarget(
      target, menu_selector(Target::tapped), CCMenuItemSprite::create(box(60, 60), nullptr),
      CCMenuItemSprite::create(box(60, 60), nullptr), nullptr);
  toggle->setPosition(100, 0);  // x 390..450, y 450..510
  CCMenu* menu = CCMenu::create(button, toggle, nullptr);
  scene->addChild(menu);
  // A layer under the menu sees only what the menu does not swallow.
  scene->addChild(TouchLayer::create("under", 0, true, false));

  tap(120, 480);  // view y 480 is design y 480
  ASSERT_EQ(target->senders.size(), 1u);
  EXPECT_EQ(target->senders[0], button);
  // The menu claims and swallows the tap on the button, so the layer under it logs nothing.
  EXPECT_TRUE(g_log.empty());

  // Design y 960 - 470 = 490 lies inside the toggle's 450..510.
  tap(420, 470);
  tap(420, 470);
  tap(420, 470);
  ASSERT_EQ(target->senders.size(), 4u);
  EXPECT_EQ(target->senders[3], toggle);
  // Three taps step the selection from 0 to 1, back to 0 and then to 1, and each tap fires the
  // target.
  EXPECT_EQ(toggle->getSelectedIndex(), 1u);

  button->setEnabled(false);
  tap(120, 480);
  EXPECT_EQ(target->senders.size(), 4u);
  // A disabled item leaves the touch unclaimed by the menu, so it falls through to the layer
  // underneath.
  EXPECT_EQ(g_log, (std::vector<std::string>{"under began", "under ended"}));

  // A touch that starts on the item but ends away from it does not fire.
  int id = 2;
  // The touch ends at design (600, 860), outside the toggle's 390..450 by 450..510.
  float x0 = 420, y0 = 480, x1 = 600, y1 = 100;
  CCEGLView::sharedOpenGLView()->handleTouchesBegin(1, &id, &x0, &y0);
  CCEGLView::sharedOpenGLView()->handleTouchesMove(1, &id, &x1, &y1);
  CCEGLView::sharedOpenGLView()->handleTouchesEnd(1, &id, &x1, &y1);
  EXPECT_EQ(target->senders.size(), 4u);
}

TEST_F(TouchTest, TouchesThatNeverEndAreBounded) {
  scene->addChild(TouchLayer::create("layer", 0, true, false));
  CCTouchDispatcher* dispatcher = CCDirector::sharedDirector()->getTouchDispatcher();
  // One hundred touches begin and none ends. The dispatcher keeps at most kMaxTouches of them
  // active, and only those reach the layer.
  for (int id = 0; id < 100; ++id) {
    float x = 10, y = 10;
    CCEGLView::sharedOpenGLView()->handleTouchesBegin(1, &id, &x, &y);
  }
  EXPECT_EQ(dispatcher->activeTouchCount(), CCTouchDispatcher::kMaxTouches);
  EXPECT_EQ(g_log.size(), CCTouchDispatcher::kMaxTouches);
  // Ending every id, including ones never tracked, brings the active count back to 0.
  for (int id = 0; id < 100; ++id) {
    float x = 10, y = 10;
    CCEGLView::sharedOpenGLView()->handleTouchesEnd(1, &id, &x, &y);
  }
  EXPECT_EQ(dispatcher->activeTouchCount(), 0u);
}

TEST_F(TouchTest, BackKeyReachesKeypadEnabledLayers) {
  TouchLayer* layer = TouchLayer::create("layer", 0, false, false);
  layer->setKeypadEnabled(true);
  scene->addChild(layer);
  CCEGLView::sharedOpenGLView()->handleBackKey();
  layer->removeFromParent();
  // Once removed, the layer gets no back key, so only the first press is logged.
  CCEGLView::sharedOpenGLView()->handleBackKey();
  EXPECT_EQ(g_log, (std::vector<std::string>{"layer back"}));
}

}  // namespace
