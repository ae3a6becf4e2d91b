// The home scene's frame time while a rank list scrolls: 100 couples in each list, the friends
// tab shown and its table moved a little every frame (rows recycled as they leave and enter),
// one director pass on the manual clock at 1/60 s a frame, with and without rendering; the
// median and the 99th percentile of the single frames against the 1/60 s budget.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <list>
#include <vector>

#include "Game/engine/cocos2d.h"
#include "Game/moatkeep/Classes/AppDelegate.h"
#include "Game/moatkeep/Classes/HomeScene.h"
#include "platform/foundation/Clock.h"

namespace {

using namespace cocos2d;

std::list<RankInfo> homeBenchRanks(int n) {
  std::list<RankInfo> rows;
  for (int i = 1; i <= n; ++i) {
    RankInfo r;
    r.rankno = i;
    r.loverscore = 5000 - i * 7;
    r.uinnick = "player" + std::to_string(i);
    r.peernick = "love" + std::to_string(i);
    r.uinscore = 100;
    r.peerscore = i % 3 ? 50 : 0;
    r.status = i % 5 ? 3 : 1;
    rows.push_back(r);
  }
  RankInfo marker;
  marker.rankno = -2;
  marker.loverscore = 0;
  marker.uinscore = 150;
  rows.push_back(marker);
  return rows;
}

void BM_HomeSceneScrollFrame(benchmark::State& state) {
  platform::ManualClockScope clock;
  AppDelegate app;
  AppDelegate::setResourceRoot(TWYN_SOURCE_DIR "/Game/moatkeep/Resources");
  CCFileUtils::sharedFileUtils()->setSearchPaths(AppDelegate::searchPaths());
  CCEGLView::sharedOpenGLView()->setDesignResolutionSize(640, 960, kResolutionNoBorder);
  auto* frames = CCSpriteFrameCache::sharedSpriteFrameCache();
  frames->addSpriteFramesWithFile("preload.plist", "preload.png");
  frames->addSpriteFramesWithFile("button.plist", "button.png");
  CCDirector* director = CCDirector::sharedDirector();
  director->setAnimationInterval(1e6);
  BasicInfo info;
  info.power = 3;
  info.recovertime = 400;
  info.nextclean = 90000;
  info.myweekscore = 120;
  info.peerweekscore = 80;
  info.status = 3;
  info.mynick = "Ann";
  info.peernick = "Bo";
  director->runWithScene(HomeScene::scene(info, homeBenchRanks(100), homeBenchRanks(100)));
  auto frame = [&] {
    clock->advanceSeconds(1.0 / 60);
    director->mainLoop();
  };
  frame();
  auto* home = dynamic_cast<HomeScene*>(director->getRunningScene()->getChildByTag(HomeScene::kLayerTag));
  home->showAllTab();
  home->showFriendsTab();
  frame();
  extension::CCTableView* table = home->friendList()->table();
  const float low = table->minContainerOffset().y;
  const float high = table->maxContainerOffset().y;
  float y = low;
  float step = 9;
  std::vector<double> times;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    y += step;
    if (y > high || y < low) {
      step = -step;
      y = std::clamp(y, low, high);
    }
    table->setContentOffset(ccp(0, y));
    frame();
    if (state.range(0)) {
      auto picture = director->renderRunningScene();
      benchmark::DoNotOptimize(picture);
    }
    times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  if (!times.empty()) {
    state.counters["rows_in_view"] = static_cast<double>(table->usedCellCount());
    state.counters["median_ms"] = times[times.size() / 2];
    state.counters["p99_ms"] = times[std::min(times.size() - 1, times.size() * 99 / 100)];
    state.counters["budget_ms"] = 1000.0 / 60;
  }
  CCDirector::purgeSharedDirectorForTesting();
  CCSpriteFrameCache::purgeSharedSpriteFrameCache();
  CCTextureCache::purgeSharedTextureCache();
  CCPoolManager::sharedPoolManager()->pop();
}
// Argument 1: the whole frame (scroll, update, actions, render); 0: without rendering.
BENCHMARK(BM_HomeSceneScrollFrame)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(600);

}  // namespace
