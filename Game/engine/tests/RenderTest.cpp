/*
 * Rendering tests for colour layers, sprites, nine-slices, labels and a clipped scroll view. A
 * small scene is drawn offscreen, compared with a stored image, saved as a PNG and read back. A
 * nine-slice placed at fractional coordinates is checked for seams at two screen scales. A final
 * test checks that a direct content offset stops an animated one from stepping further.
 */
#include <cmath>

#include "Game/engine/tests/EngineTest.h"
#include "platform/graphics/Image.h"
#include "platform/testing/GoldenImage.h"

using namespace cocos2d;
using namespace cocos2d::extension;

namespace {

class RenderTest : public enginetest::EngineTest {};

TEST_F(RenderTest, ASmallSceneMatchesItsStoredRendering) {
  // Frame and design are both 160 x 240, so one design unit is one pixel.
  CCEGLView::sharedOpenGLView()->setFrameSize(160, 240);
  CCEGLView::sharedOpenGLView()->setDesignResolutionSize(160, 240, kResolutionNoBorder);
  ASSERT_TRUE(CCSpriteFrameCache::sharedSpriteFrameCache()->addSpriteFramesWithFile(dataPath("sheet.plist").c_str()));

  CCScene* scene = CCScene::create();
  // A z of -10 keeps the background under every other child.
  scene->addChild(CCLayerColor::create(ccc4(40, 60, 90, 255)), -10);

  // A scaled sprite and a rotated one: the rotated frame's trimmed picture sits right of centre.
  CCSprite* plain = CCSprite::createWithSpriteFrameName("plain.png");
  plain->setScale(20);
  plain->setPosition(40, 200);
  scene->addChild(plain);
  CCSprite* turned = CCSprite::createWithSpriteFrameName("turned.png");
  turned->setScale(15);
  turned->setRotation(90);
  turned->setPosition(120, 190);
  scene->addChild(turned);

  // Overlapping colour layers: the later, higher one wins; half opacity blends.
  CCLayerColor* below = CCLayerColor::create(ccc4(255, 200, 0, 255), 60, 40);
  below->setPosition(10, 110);
  scene->addChild(below, 2);
  CCLayerColor* above = CCLayerColor::create(ccc4(200, 0, 200, 128), 60, 40);
  above->setPosition(40, 125);
  scene->addChild(above, 1);  // lower z: drawn under `below` despite coming later

  CCScale9Sprite* panel = CCScale9Sprite::createWithSpriteFrameName("plain.png", CCRect(0, 0, 1, 1));
  panel->setPreferredSize({50, 30});
  panel->setPosition(125, 125);
  scene->addChild(panel);

  CCLabelTTF* label = CCLabelTTF::create("Moat", "Helvetica", 18);
  label->setPosition(80, 80);
  scene->addChild(label);

  // A clipped scroll view: a wide bar cut to the 100 x 20 viewport.
  CCScrollView* scroll = CCScrollView::create({100, 20});
  scroll->setPosition(30, 20);
  CCLayerColor* bar = CCLayerColor::create(ccc4(0, 220, 120, 255), 300, 60);
  // The bar reaches past the viewport on every side, so only clipping limits what shows to the 100
  // x 20 area at (30, 20).
  bar->setPosition(-50, -20);
  scroll->addChild(bar);
  scene->addChild(scroll);

  CCDirector::sharedDirector()->runWithScene(scene);
  pass(0);
  auto picture = CCDirector::sharedDirector()->renderRunningScene();
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->pixelWidth(), 160);
  EXPECT_EQ(picture->pixelHeight(), 240);
  platform::testing::expectMatchesGolden(*picture,
                                         platform::testing::sourceDir() / "Game/engine/tests/data/small_scene.png");

  std::string path = (platform::testing::tempDir() / "scene.png").string();
  // Saves the picture to disk, then checks that the file loads as an image.
  EXPECT_TRUE(CCDirector::sharedDirector()->saveRunningSceneAsPNG(path));
  EXPECT_TRUE(platform::Image::imageWithContentsOfFile(path));
}

// A nine-slice of one opaque colour placed off the pixel grid, at the design scale and at the
// half scale of a smaller screen: its pieces meet without a seam showing what lies under it.
TEST_F(RenderTest, ANineSliceOffThePixelGridShowsNoSeams) {
  // All 81 pixels are (200, 40, 40, 255), so any other colour inside the panel must come from what
  // lies under it.
  platform::Data pixels(9 * 9 * 4);
  for (size_t i = 0; i < pixels.size(); i += 4)
    pixels[i] = 200, pixels[i + 1] = 40, pixels[i + 2] = 40, pixels[i + 3] = 255;
  CCTexture2D* texture = CCTexture2D::createWithImage(platform::Image::imageWithPixels(9, 9, std::move(pixels)));
  CCSpriteFrame* frame = CCSpriteFrame::createWithTexture(texture, CCRect(0, 0, 9, 9));
  for (const float frameScale : {1.0f, 0.5f}) {
    // At 0.5 the frame is 80 x 120 for a 160 x 240 design, so everything is drawn at half scale.
    CCEGLView::sharedOpenGLView()->setFrameSize(160 * frameScale, 240 * frameScale);
    CCEGLView::sharedOpenGLView()->setDesignResolutionSize(160, 240, kResolutionNoBorder);
    CCScene* scene = CCScene::create();
    scene->addChild(CCLayerColor::create(ccc4(0, 0, 255, 255)), -10);
    // Insets of 3, 3, 3, 3 cut the 9 x 9 frame into nine 3 x 3 pieces.
    CCScale9Sprite* panel = CCScale9Sprite::createWithSpriteFrame(frame, CCRect(3, 3, 3, 3));
    panel->setPreferredSize({61.3f, 41.7f});
    panel->setAnchorPoint({0, 0});
    panel->setPosition(20.35f, 30.6f);
    scene->addChild(panel);
    // The second round replaces the scene left by the first.
    if (CCDirector::sharedDirector()->getRunningScene()) {
      CCDirector::sharedDirector()->replaceScene(scene);
    } else {
      CCDirector::sharedDirector()->runWithScene(scene);
    }
    pass(0);
    auto picture = CCDirector::sharedDirector()->renderRunningScene();
    ASSERT_TRUE(picture);
    // Every pixel a whole pixel inside the panel's edges shows the panel's colour only.
    const int height = picture->pixelHeight();
    int seams = 0;
    // Pixels touching the edges are skipped. At scale 1, x runs from ceil(20.35) + 1 = 22 up to
    // int(81.65) - 1 = 80, exclusive. At 0.5 it runs from ceil(10.175) + 1 = 12 up to 39.
    for (int x = static_cast<int>(std::ceil(20.35f * frameScale)) + 1;
         x < static_cast<int>((20.35f + 61.3f) * frameScale) - 1; ++x) {
      for (int y = static_cast<int>(std::ceil(30.6f * frameScale)) + 1;
           y < static_cast<int>((30.6f + 41.7f) * frameScale) - 1; ++y) {
        // Picture rows run top-down while y counts from the bottom, hence row height - 1 - y.
        const uint8_t* p = &picture->pixels()[static_cast<size_t>(height - 1 - y) * picture->bytesPerRow() + x * 4];
        seams += p[0] != 200 || p[1] != 40 || p[2] != 40;
      }
    }
    EXPECT_EQ(seams, 0) << "at scale " << frameScale;
  }
}

struct ScrollCounter : CCScrollViewDelegate {
  void scrollViewDidScroll(CCScrollView*) override { ++scrolls; }
  void scrollViewDidZoom(CCScrollView*) override {}
  int scrolls = 0;
};

TEST_F(RenderTest, ADirectOffsetEndsTheAnimatedOnesFrameSteps) {
  CCScene* scene = CCScene::create();
  CCScrollView* scroll = CCScrollView::create({100, 20});
  scroll->addChild(CCLayerColor::create(ccc4(0, 0, 0, 255), 300, 20));
  scene->addChild(scroll);
  ScrollCounter counter;
  scroll->setDelegate(&counter);
  CCDirector::sharedDirector()->runWithScene(scene);
  pass(0);
  scroll->setContentOffset({-100, 0}, true);
  // The animated scroll has begun but is far from done.
  pass(0.01);
  scroll->setContentOffset({-50, 0}, false);
  EXPECT_EQ(scroll->getContentOffset().x, -50);
  counter.scrolls = 0;
  for (int i = 0; i < 100; ++i) pass(0.05);  // idle frames
  // During 5 s of idle frames no scroll callback arrives and the offset stays put, so the
  // animation no longer steps.
  EXPECT_EQ(counter.scrolls, 0);
  EXPECT_EQ(scroll->getContentOffset().x, -50);
  // Cleared before the stack-held counter goes out of scope.
  scroll->setDelegate(nullptr);
}

}  // namespace
