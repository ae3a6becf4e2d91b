// Every test of the facades starts with the SDK's process-wide state at its defaults.

#include "KynSDK/extern/OrvoSDK/Common/OrvoPlatformFacts.h"
#include "KynSDK/extern/OrvoSDK/Common/OrvoPlatformInfo.h"
#include "KynSDK/extern/OrvoSDK/Common/OrvoSdkSettings.h"
#include "KynSDK/extern/OrvoSDK/Log/ErrorLogReport.h"
#include "KynSDK/extern/OrvoSDK/Log/OrvoLog.h"
#include "platform/testing/TestSupport.h"
#include "platform/ui/AlertView.h"

namespace {
const bool kRegistered = [] {
  platform::testing::addResetHook([] {
    OrvoLog::resetForTesting();
    OrvoSdkSettings::resetForTesting();
    OrvoPlatformInfo::resetForTesting();
    OrvoPlatformFacts::setCurrent(nullptr);
    ErrorLogReport::resetForTesting();
    platform::AlertView::resetForTesting();
  });
  return true;
}();
}  // namespace
