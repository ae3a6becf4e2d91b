// Every test starts without the shell's singletons, with a fresh game engine and without the
// play-together singletons (the download centre waits for an unpack still running).

#include "Game/engine/cocos2d.h"
#include "Game/moatkeep/Classes/GameConfig.h"
#include "Game/moatkeep/Classes/GameSound.h"
#include "Game/moatkeep/Classes/VisibleRect.h"
#include "app/shell/tests/ShellResetHooks.cpp"
#include "app/together/THOfflineAppDownloadCenter.h"
#include "app/together/THPlayTogetherDataBase.h"
#include "app/together/THPlayTogetherInfoService.h"
#include "app/together/THPlayTogetherSettings.h"
#include "platform/ui/AlertView.h"

namespace {
// The lambda runs once while this file's statics are initialized, so the hook is registered before
// any test runs; the bool only gives that call somewhere to happen.
const bool kTogetherResetHooksRegistered = [] {
  platform::testing::addResetHook([] {
    using namespace cocos2d;
    CCDirector::purgeSharedDirectorForTesting();
    CCSpriteFrameCache::purgeSharedSpriteFrameCache();
    CCTextureCache::purgeSharedTextureCache();
    CCFileUtils::purgeFileUtils();
    CCUserDefault::purgeSharedUserDefault();
    CCEGLView::resetForTesting();
    CocosDenshion::SimpleAudioEngine::end();
    // Pops the pool manager's current autorelease pool, so objects autoreleased during one test
    // are released before the next one starts.
    CCPoolManager::sharedPoolManager()->pop();
    VisibleRect::resetForTesting();
    GameConfig::resetForTesting();
    GameSound::resetForTesting();
    GameHostBridge::resetForTesting();
    AppDelegate::setResourceRoot("");
    THOfflineAppDownloadCenter::resetForTesting();
    THPlayTogetherDataBase::resetForTesting();
    THPlayTogetherInfoService::resetForTesting();
    THPlayTogetherSettings::resetForTesting();
    platform::AlertView::resetForTesting();
  });
  // The value itself is never read; returning it is what forces the lambda above to run.
  return true;
}();
}  // namespace
