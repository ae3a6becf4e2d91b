/*
 * Tests of sprite sheets loaded into the frame cache, the limits on sheet size, geometry text and
 * label text, frame animation, and the two label kinds. Sheets built in code are written with
 * PropertyList into the temp directory and loaded against the stored sheet.png. Each frame entry
 * holds a frame rect, an offset, a rotated flag and a source size, under "frames", with "metadata"
 * format 2.
 */
#include "Game/engine/tests/EngineTest.h"
#include "platform/foundation/PropertyList.h"
#include "platform/graphics/Image.h"

using namespace cocos2d;

namespace {

class SpriteTest : public enginetest::EngineTest {};

using Pixel = platform::GraphicsContext::Pixel;
constexpr Pixel kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255}, kBlue{0, 0, 255, 255}, kWhite{255, 255, 255, 255};

TEST_F(SpriteTest, ASpriteSheetWithARotatedFrame) {
  CCSpriteFrameCache* cache = CCSpriteFrameCache::sharedSpriteFrameCache();
  ASSERT_TRUE(cache->addSpriteFramesWithFile(dataPath("sheet.plist").c_str()));
  // The frame outside the texture and the one with unreadable geometry are left out.
  EXPECT_EQ(cache->frameCount(), 2u);
  EXPECT_EQ(cache->spriteFrameByName("outside.png"), nullptr);
  EXPECT_EQ(cache->spriteFrameByName("garbled.png"), nullptr);

  CCSpriteFrame* plain = cache->spriteFrameByName("plain.png");
  ASSERT_NE(plain, nullptr);
  auto image = plain->image();
  ASSERT_TRUE(image);
  // pixelAt takes (x, y): the top row is red then green, and the second row is blue then white.
  EXPECT_EQ(image->pixelAt(0, 0), kRed);
  EXPECT_EQ(image->pixelAt(1, 0), kGreen);
  EXPECT_EQ(image->pixelAt(0, 1), kBlue);
  EXPECT_EQ(image->pixelAt(1, 1), kWhite);

  CCSpriteFrame* turned = cache->spriteFrameByName("turned.png");
  ASSERT_NE(turned, nullptr);
  EXPECT_TRUE(turned->isRotated());
  EXPECT_EQ(turned->getOriginalSize(), CCSize(4, 1));
  // The frame is stored rotated. Its 2-pixel trimmed picture is one pixel right of centre within
  // an original 4 x 1 size.
  EXPECT_EQ(turned->getOffset(), CCPoint(1, 0));
  image = turned->image();
  ASSERT_TRUE(image);
  // image() returns the trimmed picture unrotated, 2 wide and 1 high.
  ASSERT_EQ(image->pixelWidth(), 2);
  ASSERT_EQ(image->pixelHeight(), 1);
  EXPECT_EQ(image->pixelAt(0, 0), kRed);
  EXPECT_EQ(image->pixelAt(1, 0), kGreen);

  CCSprite* sprite = CCSprite::createWithSpriteFrameName("turned.png");
  ASSERT_NE(sprite, nullptr);
  // The sprite takes the untrimmed original size, not the 2 x 1 picture.
  EXPECT_EQ(sprite->getContentSize(), CCSize(4, 1));
  EXPECT_EQ(CCSprite::createWithSpriteFrameName("missing.png"), nullptr);
}

TEST_F(SpriteTest, MissingOrBrokenSheetsAddNothing) {
  CCSpriteFrameCache* cache = CCSpriteFrameCache::sharedSpriteFrameCache();
  EXPECT_FALSE(cache->addSpriteFramesWithFile(dataPath("nothing.plist").c_str()));
  EXPECT_FALSE(cache->addSpriteFramesWithFile(dataPath("broken.plist").c_str()));
  // The plist itself is fine, but the explicit texture path does not exist, so the whole load
  // fails.
  EXPECT_FALSE(cache->addSpriteFramesWithFile(dataPath("sheet.plist").c_str(), "no-such-texture.png"));
  EXPECT_EQ(cache->frameCount(), 0u);
}

TEST_F(SpriteTest, OversizedSheetsAndGeometryAreRefused) {
  // Builds one 2 x 2 frame entry whose rect text is supplied by the caller.
  auto frameEntry = [](const std::string& rect) {
    platform::Value f = platform::Value::emptyDictionary();
    f.set("frame", rect);
    f.set("offset", "{0,0}");
    f.set("rotated", false);
    f.set("sourceSize", "{2,2}");
    return f;
  };
  // Builds a sheet with the given number of identical entries, keyed f0, f1 and so on.
  auto sheet = [&](size_t frames, const std::string& rect) {
    platform::Value all = platform::Value::emptyDictionary();
    for (size_t i = 0; i < frames; ++i) all.set("f" + std::to_string(i), frameEntry(rect));
    platform::Value metadata = platform::Value::emptyDictionary();
    metadata.set("format", 2);
    platform::Value root = platform::Value::emptyDictionary();
    root.set("frames", all);
    root.set("metadata", metadata);
    return root;
  };
  std::string tooMany = (platform::testing::tempDir() / "many.plist").string();
  ASSERT_TRUE(platform::PropertyList::writeToFile(sheet(CCSpriteFrameCache::kMaxFramesPerSheet + 1, "{{0,0},{2,2}}"),
                                                  tooMany));
  std::string longText = (platform::testing::tempDir() / "long.plist").string();
  ASSERT_TRUE(platform::PropertyList::writeToFile(
      sheet(1, "{{0,0},{2,2}}" + std::string(CCSpriteFrameCache::kMaxGeometryText, ' ')), longText));
  CCSpriteFrameCache* cache = CCSpriteFrameCache::sharedSpriteFrameCache();
  // One frame over the count limit refuses the whole sheet.
  EXPECT_FALSE(cache->addSpriteFramesWithFile(tooMany.c_str(), dataPath("sheet.png").c_str()));
  // Over-long geometry does not fail the load, but that frame is not added.
  EXPECT_TRUE(cache->addSpriteFramesWithFile(longText.c_str(), dataPath("sheet.png").c_str()));
  EXPECT_EQ(cache->frameCount(), 0u);

  // Fields that are no finite numbers make a frame malformed; a sound one beside them is kept.
  for (const char* rect : {"{{nan,0},{2,2}}", "{{0,0},{nan,2}}", "{{0,0},{2,inf}}", "{{-nan,0},{2,2}}"}) {
    std::string path = (platform::testing::tempDir() / "odd.plist").string();
    ASSERT_TRUE(platform::PropertyList::writeToFile(sheet(1, rect), path));
    // Each sheet loads, but its single frame is dropped.
    EXPECT_TRUE(cache->addSpriteFramesWithFile(path.c_str(), dataPath("sheet.png").c_str()));
    EXPECT_EQ(cache->frameCount(), 0u) << rect;
  }
  platform::Value oddOffset = sheet(1, "{{0,0},{2,2}}");
  // The entry is edited and then written back level by level.
  platform::Value frames = oddOffset["frames"];
  platform::Value entry = frames["f0"];
  entry.set("offset", "{nan,0}");
  frames.set("f0", entry);
  frames.set("good", frameEntry("{{0,0},{2,2}}"));
  oddOffset.set("frames", frames);
  std::string mixed = (platform::testing::tempDir() / "mixed.plist").string();
  ASSERT_TRUE(platform::PropertyList::writeToFile(oddOffset, mixed));
  EXPECT_TRUE(cache->addSpriteFramesWithFile(mixed.c_str(), dataPath("sheet.png").c_str()));
  // Only the "good" entry beside the malformed one is kept.
  EXPECT_EQ(cache->frameCount(), 1u);

  CCLabelAtlas* label = CCLabelAtlas::create("", dataPath("digits.plist").c_str());
  ASSERT_NE(label, nullptr);
  label->setString(std::string(CCLabelAtlas::kMaxTextBytes + 1, '1').c_str());
  // The text is cut to kMaxTextBytes characters, each 2 units wide, as the digits font gives.
  EXPECT_EQ(label->getContentSize().width, 2.0f * CCLabelAtlas::kMaxTextBytes);
}

TEST_F(SpriteTest, AnimateShowsEachFrameForItsDelay) {
  CCSpriteFrameCache* cache = CCSpriteFrameCache::sharedSpriteFrameCache();
  ASSERT_TRUE(cache->addSpriteFramesWithFile(dataPath("sheet.plist").c_str()));
  CCSpriteFrame* a = cache->spriteFrameByName("plain.png");
  CCSpriteFrame* b = cache->spriteFrameByName("turned.png");
  CCScene* scene = CCScene::create();
  CCSprite* sprite = CCSprite::createWithSpriteFrame(b);
  scene->addChild(sprite);
  CCDirector::sharedDirector()->runWithScene(scene);
  pass(0);
  CCArray* frames = CCArray::create();  // autoreleased: made after the pass that drains the pool
  frames->addObject(a);
  frames->addObject(b);
  CCAnimation* animation = CCAnimation::createWithSpriteFrames(frames, 0.2f);
  animation->setRestoreOriginalFrame(false);
  // Two frames of 0.2 s each, played twice, run for 0.8 s in all.
  sprite->runAction(CCRepeat::create(CCAnimate::create(animation), 2));
  // Sampling at 0.1, 0.3, 0.5, 0.7 and 0.9 s gives a, b, a, b. Then it stays at b, because the
  // original frame is not restored.
  const CCSpriteFrame* expected[] = {a, b, a, b, b};
  for (const CCSpriteFrame* frame : expected) {
    pass(0.1);
    EXPECT_EQ(sprite->displayFrame(), frame);
    // Each iteration covers 0.2 s and checks halfway through a frame.
    pass(0.1);
  }
  EXPECT_EQ(sprite->numberOfRunningActions(), 0u);
}

TEST_F(SpriteTest, LabelAtlasFromAFontDescription) {
  CCLabelAtlas* label = CCLabelAtlas::create("0123", dataPath("digits.plist").c_str());
  ASSERT_NE(label, nullptr);
  // Four characters of 2 x 2 make 8 x 2.
  EXPECT_EQ(label->getContentSize(), CCSize(8, 2));
  label->setString("12");
  EXPECT_STREQ(label->getString(), "12");
  EXPECT_EQ(label->getContentSize(), CCSize(4, 2));
  // A plist that is no font description, and a missing file, both give null.
  EXPECT_EQ(CCLabelAtlas::create("1", dataPath("texts.plist").c_str()), nullptr);
  EXPECT_EQ(CCLabelAtlas::create("1", dataPath("nothing.plist").c_str()), nullptr);
}

TEST_F(SpriteTest, LabelTTFIsMeasuredAndBounded) {
  CCLabelTTF* label = CCLabelTTF::create("Hello", "Helvetica", 20);
  ASSERT_NE(label, nullptr);
  float width = label->getContentSize().width;
  EXPECT_GT(width, 20);
  label->setString("Hello Hello");
  EXPECT_GT(label->getContentSize().width, width);
  label->setString(std::string(CCLabelTTF::kMaxTextBytes + 10, 'x').c_str());
  // Over-long text is cut to exactly kMaxTextBytes bytes.
  EXPECT_EQ(std::string(label->getString()).size(), CCLabelTTF::kMaxTextBytes);
  CCLabelTTF* boxed = CCLabelTTF::create("x", "Helvetica", 20, {100, 40}, kCCTextAlignmentCenter);
  // With given dimensions, the content size is that box whatever the text measures.
  EXPECT_EQ(boxed->getContentSize(), CCSize(100, 40));
}

}  // namespace
