#pragma once
// The network service's logging, reporting and configuration state back at the defaults: for the
// reset hooks of every test executable that links the service.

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

namespace kyntest {

// Reports go nowhere (the discard port), the logger does not echo to the console, and no config
// request starter or current account is installed.
inline void resetLoggingAndConfiguration() {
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
}

}  // namespace kyntest
