// The mini game's frame time: one director pass (scheduler, actions) and the rendering of the play
// scene with all seven holes busy, on the manual clock at 1/60 s a frame; and the pass alone. Besides the library's
// own figures it reports the median and the 99th percentile of the single frames against the
// 1/60 s budget.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <vector>

#include "Game/engine/cocos2d.h"
#include "Game/moatkeep/Classes/AppDelegate.h"
#include "Game/moatkeep/Classes/GameRandom.h"
#include "Game/moatkeep/Classes/GameScene.h"
#include "platform/foundation/Clock.h"

namespace {

using namespace cocos2d;

// A level long enough for any run of the benchmark.
std::string gameBenchLevels() {
  const auto dir = std::filesystem::temp_directory_path() / "twyn_bench_game";
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "LevelConfig.plist")
      << "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict><key>Levels</key><array><dict>"
         "<key>PassMark</key><string>10</string><key>LevelTime</key><string>1000000</string>"
         "<key>MaxComeOutAtOnce</key><string>7</string><key>TotalEnemy</key><string>1000000</string>"
         "<key>LoverProbability</key><string>0.2</string></dict></array></dict></plist>";
  return dir.string();
}

void BM_PlaySceneFrame(benchmark::State& state) {
  platform::ManualClockScope clock;
  AppDelegate app;
  GameRandom::seed(7);
  AppDelegate::setResourceRoot(TWYN_SOURCE_DIR "/Game/moatkeep/Resources");
  auto paths = AppDelegate::searchPaths();
  paths.insert(paths.begin(), gameBenchLevels());
  CCFileUtils::sharedFileUtils()->setSearchPaths(paths);
  CCEGLView::sharedOpenGLView()->setDesignResolutionSize(640, 960, kResolutionNoBorder);
  CCDirector* director = CCDirector::sharedDirector();
  director->setAnimationInterval(1e6);
  director->runWithScene(GameScene::scene("bench"));
  auto frame = [&] {
    clock->advanceSeconds(1.0 / 60);
    director->mainLoop();
  };
  frame();
  auto* game = dynamic_cast<GameScene*>(director->getRunningScene()->getChildByTag(GameScene::kLayerTag));
  for (int i = 0; i < 240 && game->getChildByTag(GameScene::kLevelUpDialogTag); ++i) frame();
  // Every hole busy, staying for the whole run.
  while (game->holeBox()->showEnemy(1, 1e6f, 0)) {
  }
  std::vector<double> frames;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    frame();
    if (state.range(0)) {
      auto picture = director->renderRunningScene();
      benchmark::DoNotOptimize(picture);
    }
    frames.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(frames.begin(), frames.end());
  if (!frames.empty()) {
    state.counters["busy_holes"] = static_cast<double>(game->holeBox()->shownEnemies().size());
    state.counters["median_ms"] = frames[frames.size() / 2];
    state.counters["p99_ms"] = frames[std::min(frames.size() - 1, frames.size() * 99 / 100)];
    state.counters["budget_ms"] = 1000.0 / 60;
  }
  CCDirector::purgeSharedDirectorForTesting();
  CCSpriteFrameCache::purgeSharedSpriteFrameCache();
  CCTextureCache::purgeSharedTextureCache();
  CCPoolManager::sharedPoolManager()->pop();
}
// Argument 1: the whole frame (update, actions, render); 0: update and actions alone.
BENCHMARK(BM_PlaySceneFrame)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(600);

}  // namespace

BENCHMARK_MAIN();
