/*
 * Tests of reference counting and the autorelease pool, failed initialisation, parent ownership of
 * children, and reading dictionaries from plist files. Counted increments a caller's counter when
 * it is destroyed, so each test sees exactly when objects are freed. Its init result is chosen per
 * object, which lets one create call show the failure path.
 */
#include <fstream>

#include "Game/engine/tests/EngineTest.h"

using namespace cocos2d;

namespace {

class Counted : public CCNode {
 public:
  explicit Counted(int* deaths, bool ok = true) : deaths_(deaths), ok_(ok) {}
  ~Counted() override { ++*deaths_; }
  bool init() override { return ok_; }
  // Follows the create, init, autorelease pattern; a failed init deletes the object and yields
  // null.
  static Counted* create(int* deaths, bool ok) {
    auto* p = new Counted(deaths, ok);
    if (p->init()) {
      p->autorelease();
      return p;
    }
    delete p;
    return nullptr;
  }

 private:
  int* deaths_;
  bool ok_;
};

class ObjectsTest : public enginetest::EngineTest {};

TEST_F(ObjectsTest, AutoreleasedObjectsLiveUntilThePassEndsUnlessRetained) {
  int deaths = 0;
  Counted* kept = Counted::create(&deaths, true);
  Counted* dropped = Counted::create(&deaths, true);
  ASSERT_TRUE(kept && dropped);
  kept->retain();
  EXPECT_EQ(kept->retainCount(), 2u);
  // A director pass drains the pool. This frees the unretained object and takes back one reference
  // from the retained one.
  CCDirector::sharedDirector()->mainLoop();
  EXPECT_EQ(deaths, 1);
  EXPECT_EQ(kept->retainCount(), 1u);
  kept->release();
  // The last release frees the object at once, without waiting for a pass.
  EXPECT_EQ(deaths, 2);
}

TEST_F(ObjectsTest, FailedInitGivesNullAndFreesTheObject) {
  int deaths = 0;
  EXPECT_EQ(Counted::create(&deaths, false), nullptr);
  EXPECT_EQ(deaths, 1);
}

TEST_F(ObjectsTest, ChildrenAreOwnedByTheirParent) {
  int deaths = 0;
  CCNode* parent = CCNode::create();
  // Retained so the pool drain below leaves the parent alive; the child then survives only because
  // the parent holds it.
  parent->retain();
  parent->addChild(Counted::create(&deaths, true), 0, 7);
  CCDirector::sharedDirector()->mainLoop();
  ASSERT_NE(parent->getChildByTag(7), nullptr);
  EXPECT_EQ(deaths, 0);
  parent->removeChildByTag(7);
  // Removal frees the child at once, since the parent held its only reference.
  EXPECT_EQ(deaths, 1);
  parent->release();
}

TEST_F(ObjectsTest, TextConversionsOfAPlistWrittenByPlistlib) {
  CCDictionary* texts = CCDictionary::createWithContentsOfFile(dataPath("texts.plist").c_str());
  ASSERT_NE(texts, nullptr);
  struct Case {
    const char* key;
    int i;
    float f;
    bool b;
  };
  const Case cases[] = {{"empty", 0, 0, false}, {"zero", 0, 0, false},  {"false", 0, 0, false},
                        {"yes", 0, 0, true},    {"mixed", 12, 12, true}, {"number", 42, 42, true},
                        {"real", 2, 2.5f, true}, {"flag", 1, 1, true},   {"absent", 0, 0, false},
                        {"big", 123456789, 123456789.0f, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    // Even the absent key yields a string, which converts to 0 and false.
    const CCString* s = texts->valueForKey(c.key);
    EXPECT_EQ(s->intValue(), c.i);
    EXPECT_FLOAT_EQ(s->floatValue(), c.f);
    EXPECT_EQ(s->boolValue(), c.b);
  }
  // Only "", "0" and "false" are false: other spellings are true.
  for (const char* text : {"FALSE", "False", "no", "0.0"}) EXPECT_TRUE(CCString::create(text)->boolValue()) << text;
  auto* nested = dynamic_cast<CCDictionary*>(texts->objectForKey("nested"));
  ASSERT_NE(nested, nullptr);
  EXPECT_EQ(nested->valueForKey("inner")->intValue(), 7);
  auto* list = dynamic_cast<CCArray*>(texts->objectForKey("list"));
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->count(), 2u);
}

TEST_F(ObjectsTest, MissingMalformedOversizedOrNonDictionaryPlistsGiveNoDictionary) {
  auto dir = platform::testing::tempDir();
  std::string oversized = (dir / "big.plist").string();
  {
    std::ofstream out(oversized);
    out << "<?xml version=\"1.0\"?><plist><dict><key>a</key><string>";
    // Exactly kMaxFileBytes of text, plus the surrounding markup, puts the file over the limit.
    out << std::string(CCDictionary::kMaxFileBytes, 'x') << "</string></dict></plist>";
  }
  std::string array = (dir / "array.plist").string();
  {
    std::ofstream out(array);
    // The plist is well formed, but its root is an array, so no dictionary is made.
    out << "<?xml version=\"1.0\"?><plist><array><string>a</string></array></plist>";
  }
  for (const std::string& path : {dataPath("nothing.plist"), dataPath("broken.plist"), oversized, array}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(CCDictionary::createWithContentsOfFile(path.c_str()), nullptr);
  }
  EXPECT_EQ(CCDictionary::createWithContentsOfFile(nullptr), nullptr);
}

}  // namespace
