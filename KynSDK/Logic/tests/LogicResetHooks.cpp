// Every test starts without a push channel and with an empty request profile store.

#include "KynSDK/Logic/ProfileData.h"
#include "KynSDK/Logic/PushLogic.h"
#include "platform/testing/TestSupport.h"

namespace {
const bool kLogicResetHooksRegistered = [] {
  platform::testing::addResetHook([] {
    PushLogic::resetForTesting();
    ProfileData::resetForTesting();
  });
  return true;
}();
}  // namespace
