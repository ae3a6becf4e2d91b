// Every test of the network service starts with its process-wide state at the defaults.

#include "KynSDK/Common/tests/KynResetForTesting.h"
#include "KynSDK/extern/OrvoSDK/Log/OrvoLog.h"
#include "platform/testing/TestSupport.h"

namespace {
const bool kKynResetHooksRegistered = [] {
  platform::testing::addResetHook([] {
    kyntest::resetLoggingAndConfiguration();
    OrvoLog::resetForTesting();
  });
  return true;
}();
}  // namespace
