// Every test starts with fresh uploader, login, network service and upload singletons over its
// own sandbox.
#include "KynSDK/Common/tests/KynResetForTesting.h"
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
#include "SNSLib/Foundation/THSetArgDebug.h"
#include "SNSLib/Login/SNSLoginService.h"
#include "platform/testing/TestSupport.h"
#include "platform/ui/Application.h"
#include "upload/KSUploadModule2/Config/KSUploadConfigManager.h"
#include "upload/KSUploadModule2/IP/KSUpIpMgr.h"
#include "upload/KSUploadModule2/KSUploadManager.h"
#include "upload/SNSFileUploader/SNSFileUploader.h"

namespace {
const bool fileUploaderTestHooksRegistered = [] {
  platform::testing::addResetHook([] {
    SNSFileUploader::resetForTesting();
    SNSLoginService::resetForTesting();
    THSetArgDebug::resetForTesting();
    platform::Application::resetForTesting();
    KSUploadManager::resetForTesting();
    KSUploadRequest::resetSharedQueueForTesting();
    KSUpIpMgr::exit();
    KSUploadConfigManager::resetForTesting();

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
    kyntest::resetLoggingAndConfiguration();
  });
  return true;
}();
}  // namespace
