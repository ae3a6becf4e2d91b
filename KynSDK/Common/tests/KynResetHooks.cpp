// Every test of the network service starts with its process-wide state at the defaults.

#include "KynSDK/Common/ReachabilityManager.h"
#include "KynSDK/Configuration/CacheTable.h"
#include "KynSDK/Configuration/ConfigHandler.h"
#include "KynSDK/Configuration/DataStore.h"
#include "KynSDK/Configuration/IpInfoMgr.h"
#include "KynSDK/KSLogger/KynLogger.h"
#include "KynSDK/Logger/KynLogHelper.h"
#include "KynSDK/Logger/KynReportMgr.h"
#include "KynSDK/Logger/KynStatisticsReportManager.h"
#include "KynSDK/Logger/LogReport.h"
#include "KynSDK/Logger/RequestTimeoutMgr.h"
#include "KynSDK/extern/OrvoSDK/Log/OrvoLog.h"
#include "platform/testing/TestSupport.h"

namespace {
const bool kKynResetHooksRegistered = [] {
  platform::testing::addResetHook([] {
    LogReport::resetForTesting();
    RequestTimeoutMgr::resetForTesting();
    KynLogHelper::resetForTesting();
    KynStatisticsReportManager::resetForTesting();
    KynReportMgr::resetForTesting();
    KynReportMgr::setReportBaseURL("http://127.0.0.1:9");
    ConfigHandler::resetForTesting();
    ConfigHandler::setConfigRequestStarter(nullptr);
    IpInfoMgr::resetForTesting();
    ReachabilityManager::resetForTesting();
    KynLogger::resetForTesting();
    KynLogger::setConsoleEchoEnabled(false);
    DataStore::resetForTesting();
    DataStore::setCurrentUinProvider(nullptr);
    CacheTable::resetForTesting();
    OrvoLog::resetForTesting();
  });
  return true;
}();
}  // namespace
