// Every test starts without the network service's and the request framework's singletons.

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
#include "SNSLib/Request/KYNLoader.h"
#include "SNSLib/Request/OrvoLoader.h"
#include "SNSLib/Request/OrvoTransRequestProtocol.h"
#include "SNSLib/Request/SLNetworkActivityIndicatorUtil.h"
#include "SNSLib/Request/SNSHttpRequestManager.h"
#include "SNSLib/Request/SNSRequestService.h"
#include "SNSLib/Resource/SLResourceManager.h"
#include "SNSLib/Login/SNSLoginService.h"
#include "SNSLib/Config/THBizConfigLoader.h"
#include "SNSLib/Config/THBizConfigService.h"
#include "SNSLib/Config/SNSGetKynConfigManager.h"
#include "SNSLib/Service/SNSErrorCodeUtil.h"
#include "SNSLib/Service/SNSReturnCodeUtil.h"
#include "SNSLib/Service/THDateUtil.h"
#include "platform/testing/TestSupport.h"
#include "platform/ui/Application.h"

namespace {
const bool kRequestResetHooksRegistered = [] {
  platform::testing::addResetHook([] {
    SNSRequestService::resetForTesting();
    SNSHttpRequestManager::resetForTesting();
    SLResourceManager::resetForTesting();
    SNSLoginService::resetForTesting();
    THBizConfigLoader::resetForTesting();
    THBizConfigService::resetForTesting();
    SNSGetKynConfigManager::resetForTesting();
    SLNetworkActivityIndicatorUtil::resetForTesting();
    KYNLoader::resetForTesting();
    OrvoLoader::resetForTesting();
    OrvoTransRequestProtocol::setClientInfoProvider(nullptr);
    SNSErrorCodeUtil::resetForTesting();
    SNSReturnCodeUtil::resetForTesting();
    THDateUtil::resetForTesting();
    platform::Application::resetForTesting();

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
