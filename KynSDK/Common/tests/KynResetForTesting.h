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
#include "KynSDK/DNSMgr/KynDNSMgr.h"
#include "KynSDK/IPStrategyMgr/IPInfoModel.h"
#include "KynSDK/IPStrategyMgr/IPStrategyMgr.h"
#include "KynSDK/Interface/KynSdkHelper.h"
#include "KynSDK/Logic/ProfileData.h"
#include "KynSDK/Logic/PushLogic.h"
#include "KynSDK/LoginMgr/LoginMgr.h"
#include "KynSDK/Protocol/KynLoginKeys.h"
#include "KynSDK/RequestMgr/Request.h"
#include "KynSDK/RequestMgr/RequestMgr.h"
#include "KynSDK/SessionMgr/HeartBeatMgr.h"
#include "KynSDK/SessionMgr/HorseRaceMgr.h"
#include "KynSDK/SessionMgr/KynSessionMgr.h"
#include "KynSDK/SessionMgr/KynSessionMonitor.h"
#include "KynSDK/SimpleLogin/SimpleLoginMgr.h"
#include "KynSDK/extern/OrvoSDK/Common/OrvoSdkSettings.h"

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

// The whole service as the app uses it (facade, login, requests, sessions, address strategy,
// push logic) fresh, plus the logging and configuration above: for the reset hooks of the app
// library's and the app's test executables.
inline void resetServiceForApp() {
  KynSdkHelper::resetForTesting();
  SimpleLoginMgr::resetForTesting();
  LoginMgr::resetForTesting();
  OrvoSdkSettings::resetForTesting();
  Request::resetForTesting();
  RequestMgr::resetForTesting();
  KynSessionMgr::resetForTesting();
  HorseRaceMgr::resetForTesting();
  HeartBeatMgr::resetForTesting();
  KynSessionMonitor::resetForTesting();
  IPStrategyMgr::resetForTesting();
  KynDNSMgr::resetForTesting();
  IPInfoModel::resetDomainsForTesting();
  PushLogic::resetForTesting();
  ProfileData::resetForTesting();
  KynLoginKeys::setProvider(nullptr);
  resetLoggingAndConfiguration();
}

}  // namespace kyntest
