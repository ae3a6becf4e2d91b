// Every test starts without a login bridge and with the account SDK's process-wide state at its
// defaults.

#include "KynSDK/LoginMgr/LoginMgr.h"
#include "KynSDK/SimpleLogin/SimpleLoginMgr.h"
#include "KynSDK/extern/OrvoSDK/Common/OrvoPlatformFacts.h"
#include "KynSDK/extern/OrvoSDK/Common/OrvoPlatformInfo.h"
#include "KynSDK/extern/OrvoSDK/Common/OrvoSdkSettings.h"
#include "KynSDK/extern/OrvoSDK/Log/ErrorLogReport.h"
#include "platform/testing/TestSupport.h"
#include "platform/ui/AlertView.h"

namespace {
const bool kLoginMgrResetHooksRegistered = [] {
  platform::testing::addResetHook([] {
    SimpleLoginMgr::resetForTesting();
    LoginMgr::resetForTesting();
    OrvoSdkSettings::resetForTesting();
    OrvoPlatformInfo::resetForTesting();
    OrvoPlatformFacts::setCurrent(nullptr);
    ErrorLogReport::resetForTesting();
    platform::AlertView::resetForTesting();
  });
  return true;
}();
}  // namespace
