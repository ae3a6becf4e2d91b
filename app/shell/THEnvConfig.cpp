/*
 * Configures the request framework and the login service in a fixed order, telling an optional
 * observer each named step before it runs. The user agent and release version are built from the
 * device's app version and build number, then handed to the login service together with its app id
 * and environment.
 */
#include "app/shell/THEnvConfig.h"

#include <fmt/format.h>

#include "KynSDK/Interface/KynSdkHelper.h"
#include "KynSDK/KSLogger/KynLogger.h"
#include "SNSLib/Config/SNSGetKynConfigManager.h"
#include "SNSLib/Foundation/SNSDeviceInfoUtil.h"
#include "SNSLib/Login/SNSLoginService.h"
#include "SNSLib/Request/KYNLoader.h"
#include "SNSLib/Request/OrvoTransRequestProtocol.h"
#include "SNSLib/Request/SNSRequestService.h"
#include "SNSLib/Resource/SLResourceResponseCache.h"
#include "SNSLib/Service/SNSErrorCodeUtil.h"
#include "app/shell/THAccount.h"

// With app version 2.3 and build 410 the format gives "V1_IPH_TWHM_2.3_410_APP_E".
std::string THEnvConfig::userAgent() {
  return fmt::format(fmt::runtime(kUserAgentFormat), SNSDeviceInfoUtil::appVersion(),
                     SNSDeviceInfoUtil::appBuildNumber(), kUserAgentChannel);
}

std::string THEnvConfig::releaseVersion() {
  return fmt::format(fmt::runtime(kReleaseVersionFormat), SNSDeviceInfoUtil::appVersion());
}

void THEnvConfig::setupConfig(const StepObserver& observer) {
  // Captures the observer by reference; a null observer makes every step silent.
  auto step = [&](const char* name) {
    if (observer) observer(name);
  };
  step("error codes");
  // A failed import, like an unknown loader class below, is only logged, and setup goes on with
  // the next step.
  if (!SNSErrorCodeUtil::importConfigWithName(kErrorCodeConfigName)) {
    KYN_LOG(0, "the error-code table {} could not be read", kErrorCodeConfigName);
  }
  step("loader command");
  KYNLoader::setCommand(kDefaultCommand);
  step("loader class");
  if (!SNSRequestService::setRequestServiceLoaderClassName(kLoaderClassName)) {
    KYN_LOG(0, "the loader class {} is not available", kLoaderClassName);
  }
  // Every request text carries the app's version, the system version and the device identifier.
  OrvoTransRequestProtocol::setClientInfoProvider([] {
    // The values are read each time the provider runs, not once at setup.
    return OrvoTransRequestProtocol::ClientInfo{SNSDeviceInfoUtil::appVersion(), SNSDeviceInfoUtil::osVersion(),
                                                SNSDeviceInfoUtil::deviceIdentifier()};
  });
  step("response cache");
  SNSRequestService::sharedService()->setResponseCache(std::make_shared<SLResourceResponseCache>());
  step("user agent");
  const std::string agent = userAgent();
  const std::string release = releaseVersion();
  step("login service");
  SNSLoginService::initServiceWithAppid(kServiceAppId, kAppName, agent, release, kEnvType);
  // The shell asks the login service who is logged in.
  THAccount::setSource(THAccount::Source{
      [] {
        // When sharedService answers null, both lambdas report no login, just as they do when
        // logged out.
        auto service = SNSLoginService::sharedService();
        return service && service->isLogin();
      },
      []() -> std::optional<std::string> {
        auto service = SNSLoginService::sharedService();
        if (!service || !service->isLogin()) return std::nullopt;
        return service->uin();
      }});
  step("config delegate");
  KynSdkHelper::sharedInstance()->regKynConfigDelegate(SNSGetKynConfigManager::shareManager());
}
