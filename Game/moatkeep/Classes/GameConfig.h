#pragma once
// The rules of each level ("LevelConfig.plist") and the look and timing of each kind of enemy
// ("enemy_for_boy.plist" / "enemy_for_girl.plist"), and FrameAnimationHelper, which turns sprite
// frame names into animations. Values come in as property-list text and fall back to defaults.

#include <memory>
#include <string>
#include <vector>

#include "Game/engine/cocos2d.h"

struct LevelConfig {
  int level = 0;
  // True: the pass mark counts hits; false: it counts points.
  bool passByHits = true;
  int passMark = 0;
  int levelTime = 30;
  // Points per hit; never below 1 (a value below 1 reads as the default).
  int scoreUnit = 10;
  int comboAddition = 0;
  float loverProbability = 0.1f;
  float lifeProbability = 0.01f;
  std::string comeOutPolicy = "timing";
  float maxComeOutAtOnce = 1.0f;
  int totalEnemy = 0;
  float lifeTime = 1.5f;
  bool showHint = false;

  static constexpr int kDefaultScoreUnit = 10;
  // A level read from its property-list dictionary.
  static LevelConfig fromDictionary(const cocos2d::CCDictionary* dict);
};

// Actions of an enemy, in index order.
enum EnemyAction { kComeOutAction, kStayAction, kHitAction, kHideInAction, kDieOutAction, kHintAction, kEnemyActions };

struct EnemyConfig {
  std::string textureFile;
  std::string initFrame;
  float durations[kEnemyActions] = {};
  int repeats[kEnemyActions] = {1, 1, 1, 1, 1, 1};
  std::vector<std::string> frames[kEnemyActions];
  float offsetX = 0, offsetY = 0;
  float hintAnchorX = 0.5f, hintAnchorY = 0.5f;
  int type = 0;

  static const char* const kActionWords[kEnemyActions];
  static EnemyConfig fromDictionary(const cocos2d::CCDictionary* dict);
};

class GameConfig {
 public:
  static constexpr const char* kLevelFile = "LevelConfig.plist";
  // Most levels and enemy kinds read from a file; the rest are ignored.
  static constexpr size_t kMaxLevels = 1000;
  static constexpr size_t kMaxEnemyKinds = 64;
  static constexpr size_t kMaxFramesPerAction = 256;

  static GameConfig* getInstance();
  static void resetForTesting();

  // Reads the level file into a new list (empty when it cannot be read).
  void loadLevels();
  // The level at currentLevel; the last level when currentLevel is out of range; null when none loaded.
  LevelConfig* currentLevelConfig();
  void setGender(int gender);
  int gender() const { return gender_; }
  size_t levelCount() const { return levels_ ? levels_->size() : 0; }

  int currentLevel = 0;

 private:
  std::unique_ptr<std::vector<LevelConfig>> levels_;
  int gender_ = 2;
};

using EnemyConfigList = std::vector<std::unique_ptr<EnemyConfig>>;

// The enemy kinds of the gender in force at the first call (loaded once until freed).
const EnemyConfigList* loadEnemyConfigs();
// The loaded kinds as a shared list (null when none are loaded): a holder keeps them alive past
// freeEnemyConfigs, so enemies of a scene still on screen can finish their last steps.
std::shared_ptr<const EnemyConfigList> sharedEnemyConfigs();
// The first kind whose absolute "Type" is `kind`; null when none (or nothing could be loaded).
EnemyConfig* findEnemyConfig(int kind);
// The next game loads the kinds afresh; enemies still holding the old ones keep them until they go.
void freeEnemyConfigs();

class FrameAnimationHelper {
 public:
  // Frames prefix%0<width>d from first to last (both included, counting down when first > last);
  // frames missing from the cache are skipped. Null when prefix and width do not fit a name.
  static cocos2d::CCAnimation* createAnimation(const char* prefix, int width, float delay, int first, int last);
  static cocos2d::CCAnimation* createAnimation(const std::vector<std::string>& names, float delay);
};
