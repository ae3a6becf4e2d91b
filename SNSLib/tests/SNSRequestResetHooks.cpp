// Every test starts without the network service's and the request framework's singletons.

#include "KynSDK/Common/tests/KynResetForTesting.h"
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
// The initializer runs once at static initialization and registers one reset hook. The lambda
// returns true only to give the constant a value.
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
    // The client info provider is cleared by passing nullptr rather than through a reset call.
    OrvoTransRequestProtocol::setClientInfoProvider(nullptr);
    SNSErrorCodeUtil::resetForTesting();
    SNSReturnCodeUtil::resetForTesting();
    THDateUtil::resetForTesting();
    platform::Application::resetForTesting();

    // The app library's singletons are reset first, and the network service for the app comes
    // last.
    kyntest::resetServiceForApp();
  });
  return true;
}();
}  // namespace
