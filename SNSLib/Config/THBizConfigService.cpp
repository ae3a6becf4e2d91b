/*
 * Keeps one process-wide service that sends the loader's configuration stamps to the server and
 * merges the reply into the loader. updateBizConfig sends a GET whose "data" parameter is the
 * stamps JSON, with this service as receiver. The response callback reads the reply's "code" and
 * "data".
 */
#include "SNSLib/Config/THBizConfigService.h"

#include <mutex>

#include "KynSDK/KSLogger/KynLogger.h"
#include "SNSLib/Config/THBizConfigLoader.h"
#include "SNSLib/Request/SNSRequestService.h"
#include "SNSLib/Request/SNSResponseProtocol.h"
#include "platform/foundation/Immortal.h"

namespace {
platform::Immortal<std::mutex> gTHBizConfigServiceMutex;
platform::Immortal<std::shared_ptr<THBizConfigService>> gTHBizConfigServiceInstance;
}  // namespace

std::shared_ptr<THBizConfigService> THBizConfigService::sharedService() {
  std::lock_guard lock(*gTHBizConfigServiceMutex);
  auto& instance = *gTHBizConfigServiceInstance;
  if (!instance) instance = std::make_shared<THBizConfigService>();
  return instance;
}

void THBizConfigService::resetForTesting() {
  std::lock_guard lock(*gTHBizConfigServiceMutex);
  gTHBizConfigServiceInstance->reset();
}

bool THBizConfigService::updateBizConfig() {
  platform::Value param = platform::Value::emptyDictionary();
  param.set("data", THBizConfigLoader::buildConfigTimestampArgDict());
  // Returns requestToURL's answer. shared_from_this needs the service to be owned by a shared_ptr,
  // as sharedService's instance is.
  return SNSRequestService::sharedService()->requestToURL(cgiPathWithCgiName(kCgiName), std::string(kCommand), "GET",
                                                          param, shared_from_this());
}

void THBizConfigService::requestServiceResponseWithProtocol(SNSRequestService& /*service*/,
                                                            const std::shared_ptr<SNSResponseProtocol>& response) {
  if (!response) return;
  // The server time is corrected from every response, before success is checked.
  correctServerTimeWithResponseProtocal(*response);
  int64_t code = 0;
  std::string message = "(null)";
  bool failed = true;
  if (response->isSuccess()) {
    const platform::Value json = response->jsonData();
    const platform::Value& codeValue = json["code"];
    // A missing or non-numeric code counts as 0, which is success.
    code = codeValue.isNumber() ? codeValue.int64Value() : 0;
    if (code != 0) {
      if (json.contains("message")) message = json["message"].description();
    } else if (json.contains("data") && !json["data"].isNull()) {
      THBizConfigLoader::updateServerConfig(json["data"]);
      // A reply with data counts as success even when updateServerConfig finds nothing to save.
      failed = false;
    } else {
      message = kNoContentMessage;
    }
  }
  // A response that is not a success logs code 0 with the message "(null)".
  if (failed)
    KynLogger::instance()->log(0, __FILE__, __func__, __LINE__, "Check biz config update failed. <{} :: {}>", code,
                               message);
}
