#pragma once
// A fresh engine for each test: a new director, empty caches, a 640 x 960 view, the manual clock.

#include <gtest/gtest.h>

#include <filesystem>

#include "Game/engine/cocos2d.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/testing/TestSupport.h"

namespace enginetest {

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset();
    // Frames run only when a test asks (pass), not as the manual clock moves past the loop's timer.
    cocos2d::CCDirector::sharedDirector()->setAnimationInterval(kNoTimerFrames);
  }
  static constexpr double kNoTimerFrames = 1e6;
  void TearDown() override { reset(); }

  static void reset() {
    using namespace cocos2d;
    CCDirector::purgeSharedDirectorForTesting();
    CCSpriteFrameCache::purgeSharedSpriteFrameCache();
    CCTextureCache::purgeSharedTextureCache();
    CCFileUtils::purgeFileUtils();
    CCUserDefault::purgeSharedUserDefault();
    CocosDenshion::SimpleAudioEngine::end();
    CCPoolManager::sharedPoolManager()->pop();
  }

  static std::string dataPath(const char* name) {
    return (platform::testing::sourceDir() / "Game/engine/tests/data" / name).string();
  }

  // One director pass after dt seconds on the manual clock.
  void pass(double dt) {
    clock_->advanceSeconds(dt);
    cocos2d::CCDirector::sharedDirector()->mainLoop();
  }

  platform::ManualClockScope clock_;
};

}  // namespace enginetest
