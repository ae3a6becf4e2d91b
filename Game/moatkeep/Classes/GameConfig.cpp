/*
 * Reads the level list and the enemy kinds from plist dictionaries into plain structs. GameConfig
 * is a lazily created singleton; loadLevels fills its levels_, and currentLevelConfig indexes
 * them. The enemy list is a separate process-wide shared_ptr. It is loaded on first use from the
 * file that matches the gender set last through setGender. freeEnemyConfigs drops it, while
 * holders from sharedEnemyConfigs keep it alive. FrameAnimationHelper turns frame names from the
 * sprite frame cache into animations.
 */
#include "Game/moatkeep/Classes/GameConfig.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

using namespace cocos2d;

// The text under the key; "" when it is missing or not text.
std::string gameConfigText(const CCDictionary* dict, const char* key) {
  auto* s = dynamic_cast<const CCString*>(dict->objectForKey(key));
  return s ? s->m_sString : std::string();
}

// Returns null for a missing, non-string or empty value. Callers that test the result therefore
// keep their member defaults in each of these cases.
const CCString* gameConfigValue(const CCDictionary* dict, const char* key) {
  auto* s = dynamic_cast<const CCString*>(dict->objectForKey(key));
  return s && s->length() > 0 ? s : nullptr;
}

int gameConfigInt(const CCDictionary* dict, const char* key) {
  auto* s = gameConfigValue(dict, key);
  return s ? s->intValue() : 0;
}

std::shared_ptr<EnemyConfigList>& gameConfigEnemies() {
  static std::shared_ptr<EnemyConfigList> enemies;
  return enemies;
}

GameConfig*& gameConfigInstance() {
  static GameConfig* instance = nullptr;
  return instance;
}

// The enemy loader reads this value, so it must be set through setGender before the first load.
// Any value other than 1 selects the girl file.
int gameConfigEnemyGender = 2;

}  // namespace

// Fields read through gameConfigInt become 0 when missing; fields read through a value check keep
// LevelConfig's defaults. passByHits becomes true only for the exact text "hits".
LevelConfig LevelConfig::fromDictionary(const CCDictionary* dict) {
  LevelConfig c;
  c.level = gameConfigInt(dict, "Level");
  if (auto* s = gameConfigValue(dict, "PassCondition")) c.passByHits = s->m_sString == "hits";
  c.passMark = gameConfigInt(dict, "PassMark");
  if (auto* s = gameConfigValue(dict, "LevelTime")) c.levelTime = s->intValue();
  if (auto* s = gameConfigValue(dict, "ScoreUnit")) c.scoreUnit = s->intValue();
  // Points per hit divide the score in the checks: a unit below 1 takes the default.
  if (c.scoreUnit < 1) c.scoreUnit = kDefaultScoreUnit;
  c.comboAddition = gameConfigInt(dict, "ComboAddition");
  if (auto* s = gameConfigValue(dict, "LoverProbability")) c.loverProbability = s->floatValue();
  if (auto* s = gameConfigValue(dict, "LifeProbability")) c.lifeProbability = s->floatValue();
  if (auto* s = gameConfigValue(dict, "ComeOutPolicy")) c.comeOutPolicy = s->m_sString;
  if (auto* s = gameConfigValue(dict, "MaxComeOutAtOnce")) c.maxComeOutAtOnce = s->floatValue();
  c.totalEnemy = gameConfigInt(dict, "TotalEnemy");
  if (auto* s = gameConfigValue(dict, "LifeTime")) c.lifeTime = s->floatValue();
  if (auto* s = gameConfigValue(dict, "ShowHint")) c.showHint = s->boolValue();
  return c;
}

const char* const EnemyConfig::kActionWords[kEnemyActions] = {"ComeOutAction", "StayAction",   "HitAction",
                                                              "HideInAction",  "DieOutAction", "HintAction"};

// Loading the texture file adds its frames to the shared cache, so later name lookups succeed. For
// action i, up to kMaxFramesPerAction non-empty names are taken from the array under
// kActionWords[i]; other entries are skipped. Delay and repeat come from the word plus a suffix,
// for example "StayActionRepeat".
EnemyConfig EnemyConfig::fromDictionary(const CCDictionary* dict) {
  EnemyConfig c;
  if (auto* s = gameConfigValue(dict, "Type")) c.type = s->intValue();
  if (auto* s = gameConfigValue(dict, "OffsetX")) c.offsetX = s->floatValue();
  if (auto* s = gameConfigValue(dict, "OffsetY")) c.offsetY = s->floatValue();
  if (auto* s = gameConfigValue(dict, "HintAnchorX")) c.hintAnchorX = s->floatValue();
  if (auto* s = gameConfigValue(dict, "HintAnchorY")) c.hintAnchorY = s->floatValue();
  c.textureFile = gameConfigText(dict, "TextureFile");
  if (!c.textureFile.empty())
    CCSpriteFrameCache::sharedSpriteFrameCache()->addSpriteFramesWithFile(c.textureFile.c_str());
  c.initFrame = gameConfigText(dict, "InitFrame");
  for (int i = 0; i < kEnemyActions; ++i) {
    const std::string word = kActionWords[i];
    if (auto* list = dynamic_cast<const CCArray*>(dict->objectForKey(word))) {
      for (unsigned int k = 0; k < list->count() && c.frames[i].size() < GameConfig::kMaxFramesPerAction; ++k) {
        CCObject* item = list->objectAtIndex(k);
        if (!item) break;
        auto* name = dynamic_cast<const CCString*>(item);
        if (name && name->length() > 0) c.frames[i].push_back(name->m_sString);
      }
    }
    if (auto* s = gameConfigValue(dict, (word + "Duration").c_str())) c.durations[i] = s->floatValue();
    if (auto* s = gameConfigValue(dict, (word + "Repeat").c_str())) c.repeats[i] = s->intValue();
  }
  return c;
}

GameConfig* GameConfig::getInstance() {
  if (!gameConfigInstance()) gameConfigInstance() = new GameConfig();
  return gameConfigInstance();
}

void GameConfig::resetForTesting() {
  delete gameConfigInstance();
  gameConfigInstance() = nullptr;
  freeEnemyConfigs();
  gameConfigEnemyGender = 2;
}

// levels_ is replaced before reading, so a missing file or list leaves zero levels. An entry that
// is not a dictionary becomes a default level, which keeps the indices aligned. At most kMaxLevels
// entries are read.
void GameConfig::loadLevels() {
  levels_ = std::make_unique<std::vector<LevelConfig>>();
  std::string path = CCFileUtils::sharedFileUtils()->fullPathForFilename(kLevelFile);
  CCDictionary* root = CCDictionary::createWithContentsOfFile(path.c_str());
  if (!root) return;
  auto* list = dynamic_cast<CCArray*>(root->objectForKey("Levels"));
  if (!list) return;
  for (unsigned int i = 0; i < list->count() && levels_->size() < kMaxLevels; ++i) {
    CCObject* item = list->objectAtIndex(i);
    if (!item) break;
    if (auto* dict = dynamic_cast<CCDictionary*>(item)) {
      levels_->push_back(LevelConfig::fromDictionary(dict));
    } else {
      levels_->push_back(LevelConfig{});
    }
  }
}

// An index below 0 or past the end yields the last level: currentLevel 12 with 10 levels returns
// index 9.
LevelConfig* GameConfig::currentLevelConfig() {
  if (!levels_ || levels_->empty()) return nullptr;
  if (currentLevel < 0 || static_cast<size_t>(currentLevel) >= levels_->size()) return &levels_->back();
  return &(*levels_)[static_cast<size_t>(currentLevel)];
}

void GameConfig::setGender(int gender) {
  gender_ = gender;
  gameConfigEnemyGender = gender;
}

// Loads only once: later calls return the same list even after the gender changes, until
// freeEnemyConfigs. The list is created before reading, so a missing file leaves an empty list
// cached, and no later call reads the file again.
const EnemyConfigList* loadEnemyConfigs() {
  auto& enemies = gameConfigEnemies();
  if (enemies) return enemies.get();
  enemies = std::make_shared<EnemyConfigList>();
  const char* file = gameConfigEnemyGender == 1 ? "enemy_for_boy.plist" : "enemy_for_girl.plist";
  std::string path = CCFileUtils::sharedFileUtils()->fullPathForFilename(file);
  CCDictionary* root = CCDictionary::createWithContentsOfFile(path.c_str());
  auto* list = root ? dynamic_cast<CCArray*>(root->objectForKey("Enemies")) : nullptr;
  if (!list) return enemies.get();
  for (unsigned int i = 0; i < list->count() && enemies->size() < GameConfig::kMaxEnemyKinds; ++i) {
    CCObject* item = list->objectAtIndex(i);
    if (!item) break;
    auto* dict = dynamic_cast<CCDictionary*>(item);
    if (!dict) continue;
    enemies->push_back(std::make_unique<EnemyConfig>(EnemyConfig::fromDictionary(dict)));
  }
  return enemies.get();
}

// Matches by absolute type, and the first match wins, so types 3 and -3 both answer kind 3.
EnemyConfig* findEnemyConfig(int kind) {
  const auto* enemies = loadEnemyConfigs();
  if (!enemies) return nullptr;
  for (const auto& e : *enemies) {
    if (std::abs(e->type) == kind) return e.get();
  }
  return nullptr;
}

// The returned pointer shares ownership, so the list stays alive for its holder after
// freeEnemyConfigs.
std::shared_ptr<const EnemyConfigList> sharedEnemyConfigs() {
  return gameConfigEnemies();
}

void freeEnemyConfigs() {
  gameConfigEnemies().reset();
}

// Frame names are the prefix plus i zero-padded to width. Prefix "run_", width 2, first 1 and last
// 3 give run_01, run_02 and run_03; when first is greater than last, the loop counts down. Both
// ends are included, and names missing from the cache are skipped.
CCAnimation* FrameAnimationHelper::createAnimation(const char* prefix, int width, float delay, int first, int last) {
  if (!prefix || width < 0 || std::strlen(prefix) + static_cast<size_t>(width) >= 64) return nullptr;
  std::string format = std::string(prefix) + "%0" + std::to_string(width) + "d";
  CCArray* frames = CCArray::create();
  const int step = first < last ? 1 : -1;
  for (int i = first;; i += step) {
    char name[128];
    std::snprintf(name, sizeof name, format.c_str(), i);
    if (CCSpriteFrame* frame = CCSpriteFrameCache::sharedSpriteFrameCache()->spriteFrameByName(name)) {
      frames->addObject(frame);
    }
    if (i == last) break;
  }
  return CCAnimation::createWithSpriteFrames(frames, delay);
}

// Names missing from the cache are skipped; if none is found, the animation has no frames.
CCAnimation* FrameAnimationHelper::createAnimation(const std::vector<std::string>& names, float delay) {
  CCArray* frames = CCArray::create();
  for (const auto& name : names) {
    if (CCSpriteFrame* frame = CCSpriteFrameCache::sharedSpriteFrameCache()->spriteFrameByName(name.c_str())) {
      frames->addObject(frame);
    }
  }
  return CCAnimation::createWithSpriteFrames(frames, delay);
}
