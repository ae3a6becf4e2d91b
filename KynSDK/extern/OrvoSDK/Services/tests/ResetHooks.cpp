// Every test of the account services starts with the SDK's process-wide state at its defaults.

#include "KynSDK/extern/OrvoSDK/Common/OrvoPlatformFacts.h"
#include "KynSDK/extern/OrvoSDK/Common/OrvoPlatformInfo.h"
#include "KynSDK/extern/OrvoSDK/Common/OrvoSdkSettings.h"
#include "KynSDK/extern/OrvoSDK/Log/ErrorLogReport.h"
#include "KynSDK/extern/OrvoSDK/Log/OrvoLog.h"
#include "KynSDK/extern/OrvoSDK/Services/OrvoAccountSdk.h"
#include "KynSDK/extern/OrvoSDK/Services/OrvoRegisterState.h"
#include "KynSDK/extern/OrvoSDK/Services/OrvoServiceSettings.h"
#include "platform/testing/TestSupport.h"

namespace {
// Registers, during static initialisation, one reset hook that puts each process-wide singleton
// the account services use back to its defaults and clears the current platform facts. The bool
// exists only so the registering lambda runs once, before any test.
const bool kRegistered = [] {
  platform::testing::addResetHook([] {
    OrvoAccountSdk::resetForTesting();
    OrvoRegisterState::resetForTesting();
    OrvoServiceSettings::resetForTesting();
    OrvoLog::resetForTesting();
    OrvoSdkSettings::resetForTesting();
    OrvoPlatformInfo::resetForTesting();
    OrvoPlatformFacts::setCurrent(nullptr);
    ErrorLogReport::resetForTesting();
  });
  return true;
}();
}  // namespace
