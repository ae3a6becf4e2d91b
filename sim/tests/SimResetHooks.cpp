// Every test of the host program starts with the network service and the account SDK at their
// defaults, as a fresh process would.

#include "KynSDK/Common/ReachabilityManager.h"
#include "KynSDK/Configuration/CacheTable.h"
#include "KynSDK/Configuration/ConfigHandler.h"
#include "KynSDK/Configuration/DataStore.h"
#include "KynSDK/Configuration/IpInfoMgr.h"
#include "KynSDK/DNSMgr/KynDNSMgr.h"
#include "KynSDK/DNSMgr/KynDNSRequest.h"
#include "KynSDK/IPSpeedTestMgr/IPSpeedTestMgr.h"
#include "KynSDK/IPSpeedTestMgr/IPSpeedTestRequests.h"
#include "KynSDK/IPStrategyMgr/IPInfoModel.h"
#include "KynSDK/IPStrategyMgr/IPStrategyMgr.h"
#include "KynSDK/Interface/KynSdkHelper.h"
#include "KynSDK/KSLogger/KynLogger.h"
#include "KynSDK/Logger/KynLogHelper.h"
#include "KynSDK/Logger/KynReportMgr.h"
#include "KynSDK/Logger/KynStatisticsReportManager.h"
#include "KynSDK/Logger/LogReport.h"
#include "KynSDK/Logger/RequestTimeoutMgr.h"
#include "KynSDK/Logic/PushLogic.h"
#include "KynSDK/LoginMgr/LoginMgr.h"
#include "KynSDK/Protocol/KynLoginKeys.h"
#include "KynSDK/Protocol/SessionLog.h"
#include "KynSDK/RequestMgr/Request.h"
#include "KynSDK/RequestMgr/RequestMgr.h"
#include "KynSDK/SessionMgr/HeartBeatMgr.h"
#include "KynSDK/SessionMgr/HorseRaceMgr.h"
#include "KynSDK/SessionMgr/KynSessionMgr.h"
#include "KynSDK/SessionMgr/KynSessionMonitor.h"
#include "KynSDK/SessionMgr/KynSessionRequestLayer.h"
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
    KynSdkHelper::resetForTesting();
    PushLogic::resetForTesting();
    LoginMgr::resetForTesting();
    Request::resetForTesting();
    RequestMgr::resetForTesting();
    KynSessionMgr::resetForTesting();
    HorseRaceMgr::resetForTesting();
    HeartBeatMgr::resetForTesting();
    KynSessionMonitor::resetForTesting();
    IPSpeedTestMgr::resetForTesting();
    KynSessionRequestLayer::install(nullptr);
    IPSpeedTestRequests::install(nullptr);
    KynLoginKeys::setProvider(nullptr);
    SessionLog::setReporter(nullptr);
    IPStrategyMgr::resetForTesting();
    KynDNSMgr::resetForTesting();
    KynDNSRequest::setResolver([](const std::string&) -> std::optional<std::string> { return std::nullopt; });
    IPInfoModel::resetDomainsForTesting();
    LogReport::resetForTesting();
    RequestTimeoutMgr::resetForTesting();
    KynLogHelper::resetForTesting();
    KynStatisticsReportManager::resetForTesting();
    KynReportMgr::resetForTesting();
    ConfigHandler::resetForTesting();
    IpInfoMgr::resetForTesting();
    ReachabilityManager::resetForTesting();
    KynLogger::resetForTesting();
    KynLogger::setConsoleEchoEnabled(false);
    DataStore::resetForTesting();
    DataStore::setCurrentUinProvider(nullptr);
    CacheTable::resetForTesting();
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
