#include "app/shell/pairing/THLoveHouseInfoService.h"

#include "SNSLib/Request/SNSRequestService.h"
#include "SNSLib/Request/SNSResponseProtocol.h"
#include "app/shell/THAccount.h"
#include "platform/foundation/Immortal.h"

namespace {
platform::Immortal<std::shared_ptr<THLoveHouseInfoService>> gLoveHouseInfoServiceInstance;
}  // namespace

std::shared_ptr<THLoveHouseInfoService> THLoveHouseInfoService::sharedService() {
  if (!*gLoveHouseInfoServiceInstance) *gLoveHouseInfoServiceInstance = std::make_shared<THLoveHouseInfoService>();
  return *gLoveHouseInfoServiceInstance;
}

void THLoveHouseInfoService::resetForTesting() { gLoveHouseInfoServiceInstance->reset(); }

void THLoveHouseInfoService::setCanAcceptInviteWithBlock(bool canAccept, Block block) {
  serviceBlock_ = std::move(block);
  platform::Value params = platform::Value::emptyDictionary();
  params.set("plat", "1");
  if (auto uin = THAccount::uin()) {
    params.set("uin", *uin);
    params.set("opuin", *uin);
  }
  params.set("status", canAccept ? "1" : "0");
  SNSRequestService::sharedService()->requestToURL(cgiPathWithCgiName(kInviteSetCgi), std::string(kCommand), "POST",
                                                   params, 0, std::nullopt, shared_from_this());
}

void THLoveHouseInfoService::requestServiceResponseWithProtocol(SNSRequestService&,
                                                                const std::shared_ptr<SNSResponseProtocol>& protocol) {
  correctServerTimeWithResponseProtocal(*protocol);
  auto response = std::make_shared<THBaseServiceResponse>();
  if (protocol->isSuccess()) {
    response->setSourceData(protocol->jsonData());
  } else {
    response->setCode(kRequestFailedCode);
  }
  if (serviceBlock_) {
    Block block = std::move(serviceBlock_);
    serviceBlock_ = nullptr;
    block(response);
  }
}
