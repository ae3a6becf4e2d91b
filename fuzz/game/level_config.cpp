// Property-list bytes read as the game's level file and as its enemy file: the lists stay within
// their bounds, every level keeps a score unit of at least 1, and each enemy's frame lists stay
// within theirs.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "Game/engine/cocos2d.h"
#include "Game/moatkeep/Classes/GameConfig.h"

using namespace cocos2d;

namespace {

bool writeFile(const std::filesystem::path& path, const uint8_t* data, size_t size) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(data, 1, size, f) == size;
  return std::fclose(f) == 0 && ok;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::filesystem::path folder = std::filesystem::temp_directory_path() / "fuzz_game_level_config";
  static const bool ready = [] {
    std::filesystem::create_directories(folder);
    CCFileUtils::sharedFileUtils()->setSearchPaths({folder.string()});
    return true;
  }();
  (void)ready;
  if (!writeFile(folder / GameConfig::kLevelFile, data, size)) return 0;
  if (!writeFile(folder / "enemy_for_girl.plist", data, size)) return 0;

  GameConfig config;
  config.loadLevels();
  if (config.levelCount() > GameConfig::kMaxLevels) __builtin_trap();
  for (int i : {0, 1, -1, 1 << 30}) {
    config.currentLevel = i;
    if (LevelConfig* level = config.currentLevelConfig(); level && level->scoreUnit < 1) __builtin_trap();
  }

  freeEnemyConfigs();
  const auto* enemies = loadEnemyConfigs();
  if (enemies && enemies->size() > GameConfig::kMaxEnemyKinds) __builtin_trap();
  if (enemies) {
    for (const auto& enemy : *enemies) {
      for (const auto& frames : enemy->frames) {
        if (frames.size() > GameConfig::kMaxFramesPerAction) __builtin_trap();
      }
    }
  }
  (void)findEnemyConfig(1);
  freeEnemyConfigs();
  // The dictionaries read are autoreleased: drained here as a frame of the game would.
  CCPoolManager::sharedPoolManager()->pop();
  return 0;
}
