// Every test starts without the network service's facade.

#include "KynSDK/Interface/KynSdkHelper.h"
#include "platform/testing/TestSupport.h"

namespace {
const bool kInterfaceResetHooksRegistered = [] {
  platform::testing::addResetHook([] { KynSdkHelper::resetForTesting(); });
  return true;
}();
}  // namespace
