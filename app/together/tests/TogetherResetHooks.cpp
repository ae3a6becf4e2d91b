// Every test starts without the shell's singletons and with a fresh game engine.

#include "Game/engine/cocos2d.h"
#include "Game/moatkeep/Classes/GameConfig.h"
#include "Game/moatkeep/Classes/GameSound.h"
#include "Game/moatkeep/Classes/VisibleRect.h"
#include "app/shell/tests/ShellResetHooks.cpp"

namespace {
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
    CCPoolManager::sharedPoolManager()->pop();
    VisibleRect::resetForTesting();
    GameConfig::resetForTesting();
    GameSound::resetForTesting();
    GameHostBridge::resetForTesting();
    AppDelegate::setResourceRoot("");
  });
  return true;
}();
}  // namespace
