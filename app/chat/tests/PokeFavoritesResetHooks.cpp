// The poke and favourites tests start without the shake detector, the heart rain, the poke-info
// service, the favourites store and the motion and sound stand-ins of an earlier test.

#include "app/chat/favorites/THFavoriteMessageDataBase.h"
#include "app/chat/poke/SNSShakeGestureManager.h"
#include "app/chat/poke/THHeartRainAnimation.h"
#include "app/chat/poke/THPokeInfoService.h"
#include "platform/media/AudioServices.h"
#include "platform/media/MotionManager.h"
#include "platform/testing/TestSupport.h"

namespace {
const bool kPokeFavoritesResetHooksRegistered = [] {
  platform::testing::addResetHook([] {
    SNSShakeGestureManager::resetForTesting();
    THHeartRainAnimation::resetForTesting();
    THPokeInfoService::resetForTesting();
    THFavoriteMessageDataBase::resetForTesting();
    platform::MotionFeed::resetForTesting();
    platform::AudioServices::resetForTesting();
  });
  return true;
}();
}  // namespace
