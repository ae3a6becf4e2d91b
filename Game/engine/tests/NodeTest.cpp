/*
 * Tests of node geometry, child ordering, colour-layer defaults and the visible rect of the design
 * resolution. Each table case is labelled with SCOPED_TRACE. Each space-conversion case builds a
 * fresh parent and node, converts a local point to world space, and converts the expected world
 * point back again. Both directions are checked against the same pair.
 */
#include <cmath>

#include "Game/engine/tests/EngineTest.h"

using namespace cocos2d;

namespace {

class NodeTest : public enginetest::EngineTest {};

TEST_F(NodeTest, SpaceConversionWithAnchorScaleRotationAndIgnoreAnchor) {
  struct Case {
    const char* name;
    CCPoint anchor;
    float scale, rotation;
    bool ignoreAnchor;
    CCPoint local, world;
  };
  // A 100 x 50 node at (200, 300) inside a parent at (10, 20).
  const Case cases[] = {
      {"origin anchor", {0, 0}, 1, 0, false, {0, 0}, {210, 320}},
      {"centre anchor", {0.5f, 0.5f}, 1, 0, false, {50, 25}, {210, 320}},
      {"centre anchor, scaled", {0.5f, 0.5f}, 2, 0, false, {100, 50}, {310, 370}},
      {"rotated a quarter clockwise", {0, 0}, 1, 90, false, {10, 0}, {210, 310}},
      {"ignore anchor", {0.5f, 0.5f}, 1, 0, true, {0, 0}, {210, 320}},
      {"ignore anchor, scaled about the centre", {0.5f, 0.5f}, 2, 0, true, {0, 0}, {160, 295}},
  };
  // Traces: with a centre anchor, local (50, 25) sits at the position, so it maps to (200, 300) +
  // (10, 20) = (210, 320). At scale 2, local (100, 50) lies 50, 25 from the anchor, which doubles
  // to (310, 370). A quarter turn clockwise sends local (10, 0) to (0, -10), giving (210, 310).
  // With the anchor ignored and scale 2, the unscaled corner is at the position, and scaling about
  // the centre (50, 25) moves it to (-50, -25), giving (160, 295).
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CCNode* parent = CCNode::create();
    parent->setPosition(10, 20);
    CCNode* node = CCNode::create();
    node->setContentSize({100, 50});
    node->setPosition(200, 300);
    node->setAnchorPoint(c.anchor);
    node->setScale(c.scale);
    node->setRotation(c.rotation);
    node->ignoreAnchorPointForPosition(c.ignoreAnchor);
    parent->addChild(node);
    CCPoint world = node->convertToWorldSpace(c.local);
    EXPECT_NEAR(world.x, c.world.x, 1e-3);
    EXPECT_NEAR(world.y, c.world.y, 1e-3);
    CCPoint back = node->convertToNodeSpace(c.world);
    EXPECT_NEAR(back.x, c.local.x, 1e-3);
    EXPECT_NEAR(back.y, c.local.y, 1e-3);
  }
}

TEST_F(NodeTest, BoundingBoxAndAnchorRelativeConversion) {
  CCNode* node = CCNode::create();
  node->setContentSize({100, 50});
  node->setAnchorPoint({0.5f, 0.5f});
  node->setPosition(200, 300);
  // The box origin is the position minus anchor times size: 200 - 50 = 150 and 300 - 25 = 275.
  CCRect box = node->boundingBox();
  EXPECT_FLOAT_EQ(box.origin.x, 150);
  EXPECT_FLOAT_EQ(box.origin.y, 275);
  EXPECT_FLOAT_EQ(box.size.width, 100);
  // The result is measured from the anchor point, which sits at (200, 300) since the node has no
  // parent.
  CCPoint ar = node->convertToNodeSpaceAR({210, 300});
  EXPECT_FLOAT_EQ(ar.x, 10);
  EXPECT_FLOAT_EQ(ar.y, 0);
}

TEST_F(NodeTest, ChildrenSortByZOrderWithTiesInInsertionOrder) {
  CCNode* parent = CCNode::create();
  const int zs[] = {1, 0, 1, -1, 0};
  // Tags are insertion indices. Sorting by z gives -1 (tag 3), then 0 (tags 1 and 4), then 1 (tags
  // 0 and 2).
  for (int i = 0; i < 5; ++i) parent->addChild(CCNode::create(), zs[i], i);
  std::vector<int> tags;
  for (CCNode* child : parent->getChildren()) tags.push_back(child->getTag());
  EXPECT_EQ(tags, (std::vector<int>{3, 1, 4, 0, 2}));
  // Moving tag 1 to z 1 places it after the children already at z 1.
  parent->reorderChild(parent->getChildByTag(1), 1);
  tags.clear();
  for (CCNode* child : parent->getChildren()) tags.push_back(child->getTag());
  EXPECT_EQ(tags, (std::vector<int>{3, 4, 0, 2, 1}));
}

TEST_F(NodeTest, ColourLayersStartTransparentAndWindowSized) {
  CCLayerColor* plain = CCLayerColor::create();
  EXPECT_EQ(plain->getOpacity(), 0);
  // The default size is the 640 x 960 window set up by EngineTest.
  EXPECT_EQ(plain->getContentSize(), CCSize(640, 960));
  CCLayerColor* tinted = CCLayerColor::create(ccc4(156, 215, 231, 204));
  EXPECT_EQ(tinted->getOpacity(), 204);
  EXPECT_EQ(tinted->getColor(), ccc3(156, 215, 231));
  EXPECT_EQ(tinted->getContentSize(), CCSize(640, 960));
}

TEST_F(NodeTest, VisibleRectOfTheDesignOnTallAndEqualFrames) {
  struct Case {
    float frameW, frameH;
    CCPoint origin;
    CCSize visible;
  };
  // For 640 x 1136 the scale is 1136 / 960 ≈ 1.183. The visible width is 640 / 1.183 ≈ 540.845,
  // and the origin is (640 - 540.845) / 2 ≈ 49.577.
  const Case cases[] = {{640, 960, {0, 0}, {640, 960}}, {640, 1136, {49.577f, 0}, {540.845f, 960}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frameH);
    CCEGLView* view = CCEGLView::sharedOpenGLView();
    view->setFrameSize(c.frameW, c.frameH);
    view->setDesignResolutionSize(640, 960, kResolutionNoBorder);
    CCDirector* director = CCDirector::sharedDirector();
    EXPECT_EQ(director->getWinSize(), CCSize(640, 960));
    EXPECT_NEAR(director->getVisibleOrigin().x, c.origin.x, 1e-2);
    EXPECT_NEAR(director->getVisibleOrigin().y, c.origin.y, 1e-2);
    EXPECT_NEAR(director->getVisibleSize().width, c.visible.width, 1e-2);
    EXPECT_NEAR(director->getVisibleSize().height, c.visible.height, 1e-2);
    // The frame's top-left corner is the visible area's top-left corner in design space.
    CCPoint topLeft = director->convertToGL({0, 0});
    EXPECT_NEAR(topLeft.x, c.origin.x, 1e-2);
    // Screen y grows downward, so the top-left corner maps to the visible rect's top edge.
    EXPECT_NEAR(topLeft.y, c.origin.y + c.visible.height, 1e-2);
  }
}

}  // namespace
