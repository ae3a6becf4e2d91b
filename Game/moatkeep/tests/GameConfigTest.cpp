// Level and enemy configuration, the frame animations, and the shipped resources being complete.

#include <filesystem>
#include <fstream>

#include "Game/moatkeep/Classes/StringUtils.h"
#include "Game/moatkeep/tests/GameTestSupport.h"

namespace {

using namespace cocos2d;
using gametest::GameTest;

// Adds nothing of its own; setup and teardown come from gametest::GameTest.
class GameConfigTest : public GameTest {};

TEST_F(GameConfigTest, LevelsReadWithTheirDefaultsAndTheLastLevelStandsInPastTheEnd) {
  // The assertions below describe the three levels in three_levels.plist.
  useTestData("LevelConfig.plist", "three_levels.plist");
  GameConfig* config = GameConfig::getInstance();
  config->loadLevels();
  ASSERT_EQ(config->levelCount(), 3u);

  // currentLevel is a plain field that currentLevelConfig reads on each call, so assigning it is
  // enough to switch levels.
  config->currentLevel = 0;
  const LevelConfig& first = *config->currentLevelConfig();
  EXPECT_TRUE(first.passByHits);
  EXPECT_EQ(first.passMark, 5);
  EXPECT_EQ(first.totalEnemy, 10);
  EXPECT_EQ(first.levelTime, 30);
  EXPECT_EQ(first.scoreUnit, 10);
  EXPECT_FLOAT_EQ(first.loverProbability, 0.1f);
  EXPECT_EQ(first.comeOutPolicy, "timing");
  EXPECT_FLOAT_EQ(first.maxComeOutAtOnce, 1.0f);
  EXPECT_FALSE(first.showHint);

  config->currentLevel = 1;
  EXPECT_TRUE(config->currentLevelConfig()->passByHits);
  EXPECT_TRUE(config->currentLevelConfig()->showHint) << "YES";
  // Index 2, indices past the end (3, 7) and the negative -1 must all give the third level, never
  // null.
  for (int level : {2, 3, 7, -1}) {
    config->currentLevel = level;
    const LevelConfig* third = config->currentLevelConfig();
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(third->passMark, 7) << level;
    EXPECT_FALSE(third->passByHits);
    EXPECT_FALSE(third->showHint);
    EXPECT_EQ(third->scoreUnit, 10) << "a unit below 1 reads as the default";
  }
}

TEST_F(GameConfigTest, NoLevelFileGivesNoLevel) {
  // Only the temporary directory is searched, so neither a level file nor an enemy file is
  // expected to be found, and both lookups must answer null.
  CCFileUtils::sharedFileUtils()->setSearchPaths({platform::testing::tempDir().string()});
  GameConfig::getInstance()->loadLevels();
  EXPECT_EQ(GameConfig::getInstance()->currentLevelConfig(), nullptr);
  EXPECT_EQ(findEnemyConfig(1), nullptr);
}

TEST_F(GameConfigTest, ShowHintAndConditionTexts) {
  struct Case {
    const char* key;
    const char* text;
    bool hits, hint;
  };
  // Each dictionary holds a single key, so the other field keeps its default: passByHits is true
  // and showHint is false. Only "1", "true" and "YES" turn the hint on. Only "points" turns hits
  // off, and an empty text leaves the default.
  const Case cases[] = {
      {"ShowHint", "0", true, false},         {"ShowHint", "false", true, false},
      {"ShowHint", "", true, false},          {"ShowHint", "1", true, true},
      {"ShowHint", "true", true, true},       {"ShowHint", "YES", true, true},
      {"PassCondition", "hits", true, false}, {"PassCondition", "points", false, false},
      {"PassCondition", "", true, false},
  };
  for (const Case& c : cases) {
    CCDictionary* dict = CCDictionary::create();
    dict->setObject(CCString::create(c.text), c.key);
    LevelConfig level = LevelConfig::fromDictionary(dict);
    EXPECT_EQ(level.passByHits, c.hits) << c.key << "=" << c.text;
    EXPECT_EQ(level.showHint, c.hint) << c.key << "=" << c.text;
  }
}

TEST_F(GameConfigTest, EnemyKindsByAbsoluteTypeWithTheirFramesAndRepeats) {
  useTestData("enemy_for_girl.plist", "enemies.plist");
  // The lookup is by absolute type, so a kind declared as -1 answers for 1.
  EnemyConfig* first = findEnemyConfig(1);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->type, -1) << "the first of the kind wins";
  EXPECT_EQ(first->repeats[kHitAction], 1) << "no HitActionRepeat: once";
  EXPECT_EQ(first->repeats[kStayAction], 0);
  EXPECT_EQ(first->frames[kHitAction], (std::vector<std::string>{"a", "b"})) << "an empty name is skipped";
  EXPECT_FLOAT_EQ(first->hintAnchorX, 0.5f);
  // This file has no kind 2; the file for gender 1 loaded below does.
  EXPECT_EQ(findEnemyConfig(2), nullptr);

  // The list stays until freed; then the gender in force picks the file again.
  freeEnemyConfigs();
  // Takes effect only because the list was freed. The next lookup then loads the file for gender
  // 1, whose kinds name enemy_boy.plist.
  GameConfig::getInstance()->setGender(1);
  ASSERT_NE(findEnemyConfig(2), nullptr);
  EXPECT_EQ(findEnemyConfig(1)->textureFile, "enemy_boy.plist");
}

TEST_F(GameConfigTest, NumberedAnimationCountsDownAndSkipsMissingFrames) {
  CCTexture2D* texture = CCTextureCache::sharedTextureCache()->addImage("game_ui.png");
  ASSERT_NE(texture, nullptr);
  auto* cache = CCSpriteFrameCache::sharedSpriteFrameCache();
  // Three 4x4 frames on one texture give the helper names to find.
  for (const char* name : {"star01", "star02", "star03"}) {
    cache->addSpriteFrame(CCSpriteFrame::createWithTexture(texture, CCRect(0, 0, 4, 4)), name);
  }
  // Counting from 3 down to 1 gives star03, star02, star01 in that order, each lasting 0.1 s.
  CCAnimation* down = FrameAnimationHelper::createAnimation("star", 2, 0.1f, 3, 1);
  ASSERT_EQ(down->getFrames().size(), 3u);
  EXPECT_EQ(down->getFrames()[0], cache->spriteFrameByName("star03"));
  EXPECT_EQ(down->getFrames()[2], cache->spriteFrameByName("star01"));
  EXPECT_FLOAT_EQ(down->getDelayPerUnit(), 0.1f);
  // Counting from 2 up to 5, only star02 and star03 exist, so the missing numbers are skipped and
  // 2 frames remain.
  EXPECT_EQ(FrameAnimationHelper::createAnimation("star", 2, 0.1f, 2, 5)->getFrames().size(), 2u);
  // The list form skips the unknown name "nope" and keeps the other two.
  EXPECT_EQ(FrameAnimationHelper::createAnimation(std::vector<std::string>{"star02", "nope", "star01"}, 0.2f)
                ->getFrames()
                .size(),
            2u);
  // A 62-character prefix must make the helper return null rather than build frame names from it.
  EXPECT_EQ(FrameAnimationHelper::createAnimation(std::string(62, 'x').c_str(), 2, 0.1f, 1, 2), nullptr);
}

// Every frame the game and its enemy files name is in the shipped sheets, every level is playable
// and every text key the scenes read is there.
TEST_F(GameConfigTest, ShippedResourcesHoldEveryNamedFrameLevelAndText) {
  loadSheets();
  auto* cache = CCSpriteFrameCache::sharedSpriteFrameCache();
  const char* frames[] = {"pause",
                          "score_title",
                          "ic_life",
                          "ic_life_slot",
                          "ic_timer",
                          "hole",
                          "img_hit",
                          "img_lose_life",
                          "hint_for_boy",
                          "img_ready",
                          "img_go",
                          "bg_dialog",
                          "bg_red",
                          "bg_yellow",
                          "cap_retry",
                          "cap_cancel",
                          "cap_ok",
                          "cap_next_level",
                          "cap_stop",
                          "cap_restart",
                          "cap_continue",
                          "cap_back_home",
                          "cap_peacock",
                          "title_for_boy",
                          "title_for_girl",
                          "word_prefix",
                          "word_level",
                          "label_levelup_conditionA",
                          "label_levelup_conditionB_boy",
                          "label_levelup_conditionB_girl",
                          "img_win_for_boy",
                          "img_win_for_girl",
                          "title_levelup",
                          "label_level_scoreA",
                          "label_level_scoreB",
                          "label_total_score",
                          "img_lose_for_boy",
                          "img_lose_for_girl",
                          "title_lose",
                          "msg_lose_for_boy",
                          "msg_lose_for_girl",
                          "label_pity",
                          "label_conditionA",
                          "word_count",
                          "label_lack",
                          "bg_over",
                          "label_info_gameover1",
                          "label_info_gameover2",
                          "img_new_record",
                          "loading"};
  // The name is streamed into the failure message, so a failure points at the missing frame.
  for (const char* name : frames) EXPECT_NE(cache->spriteFrameByName(name), nullptr) << name;

  for (int gender : {1, 2}) {
    // Freed before each gender so that setGender decides which file the next load reads.
    freeEnemyConfigs();
    GameConfig::getInstance()->setGender(gender);
    const auto* kinds = loadEnemyConfigs();
    ASSERT_EQ(kinds->size(), 3u) << gender;
    for (const auto& kind : *kinds) {
      EXPECT_NE(cache->spriteFrameByName(kind->initFrame.c_str()), nullptr) << kind->initFrame;
      for (int a = 0; a < kEnemyActions; ++a) {
        // Every action of every kind needs at least one frame, and each frame it names must be in
        // the sheets.
        EXPECT_FALSE(kind->frames[a].empty()) << gender << " " << a;
        for (const auto& name : kind->frames[a]) EXPECT_NE(cache->spriteFrameByName(name.c_str()), nullptr) << name;
      }
    }
  }
  GameConfig::getInstance()->loadLevels();
  // The shipped file must hold at least three levels.
  EXPECT_GE(GameConfig::getInstance()->levelCount(), 3u);
  for (const char* key : {"server_error", "network_error", "unknown_error", "invalid_score", "quit_confirm",
                          "updataTimeHour", "updataTimeDay"}) {
    EXPECT_FALSE(StringUtils::getResString(key).empty()) << key;
  }
  // An unknown key reads as empty, which is why the loop above treats empty as missing.
  EXPECT_EQ(StringUtils::getResString("no_such_key"), "");
  for (const char* font : {"bmp_font_time.plist", "bmp_font_passmark.plist", "bmp_font_mark.plist"}) {
    // Each bitmap font description must build a label.
    EXPECT_NE(CCLabelAtlas::create("0", font), nullptr) << font;
  }
  EXPECT_NE(CCSprite::create("bg.jpg"), nullptr);
  // Rank digits are cells 30 by 40 wide and high, mapped from the character ','.
  EXPECT_NE(CCLabelAtlas::create("12", "number_rank.png", 30, 40, ','), nullptr);
}

}  // namespace
