// Every test of the host program starts with the network service and the account SDK at their
// defaults, as a fresh process would.

#include "KynSDK/Common/tests/KynResetForTesting.h"
#include "KynSDK/DNSMgr/KynDNSRequest.h"
#include "KynSDK/IPSpeedTestMgr/IPSpeedTestMgr.h"
#include "KynSDK/IPSpeedTestMgr/IPSpeedTestRequests.h"
#include "KynSDK/Protocol/SessionLog.h"
#include "KynSDK/SessionMgr/KynSessionRequestLayer.h"
#include "KynSDK/extern/OrvoSDK/Common/OrvoPlatformFacts.h"
#include "KynSDK/extern/OrvoSDK/Common/OrvoPlatformInfo.h"
#include "KynSDK/extern/OrvoSDK/Log/ErrorLogReport.h"
#include "KynSDK/extern/OrvoSDK/Log/OrvoLog.h"
#include "platform/testing/TestSupport.h"
#include "platform/ui/AlertView.h"

namespace {
const bool kRegistered = [] {
  platform::testing::addResetHook([] {
    // The service as the app uses it, its logging and configuration, then what the host adds.
    kyntest::resetServiceForApp();
    IPSpeedTestMgr::resetForTesting();
    KynSessionRequestLayer::install(nullptr);
    IPSpeedTestRequests::install(nullptr);
    SessionLog::setReporter(nullptr);
    KynDNSRequest::setResolver([](const std::string&) -> std::optional<std::string> { return std::nullopt; });
    OrvoLog::resetForTesting();
    OrvoPlatformInfo::resetForTesting();
    OrvoPlatformFacts::setCurrent(nullptr);
    ErrorLogReport::resetForTesting();
    platform::AlertView::resetForTesting();
  });
  return true;
}();
}  // namespace
