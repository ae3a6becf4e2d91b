#include "app/shell/home/THHomeInfoService.h"

#include "SNSLib/Request/SNSRequestService.h"
#include "SNSLib/Request/SNSResponseProtocol.h"
#include "app/shell/home/THDataCenter.h"
#include "app/shell/home/THHomeInfo.h"
#include "app/shell/home/THHomeInfoParser.h"
#include "app/shell/home/THServerRemoteControlService.h"
#include "platform/foundation/Immortal.h"
#include "platform/foundation/NotificationCenter.h"

namespace {
platform::Immortal<std::shared_ptr<THHomeInfoService>> gHomeInfoServiceInstance;
}  // namespace

std::shared_ptr<THHomeInfoService> THHomeInfoService::sharedService() {
  if (!*gHomeInfoServiceInstance) *gHomeInfoServiceInstance = std::make_shared<THHomeInfoService>();
  return *gHomeInfoServiceInstance;
}

void THHomeInfoService::resetForTesting() { gHomeInfoServiceInstance->reset(); }

void THHomeInfoService::getHomeInfoWithBlock(Block block) {
  serviceBlock_ = std::move(block);
  SNSRequestService::sharedService()->requestToURL(cgiPathWithCgiName(kCgiName), std::string(kCommand), "GET",
                                                   platform::Value(), kCachePolicy, std::nullopt,
                                                   shared_from_this());
}

void THHomeInfoService::getHomeInfoWithUin(const std::optional<std::string>&, Block block) {
  getHomeInfoWithBlock(std::move(block));
}

void THHomeInfoService::cancelLoad() {
  SNSRequestService::sharedService()->cancelRequestWithDelegate(shared_from_this());
  serviceBlock_ = nullptr;
}

void THHomeInfoService::requestServiceResponseWithProtocol(SNSRequestService&,
                                                           const std::shared_ptr<SNSResponseProtocol>& protocol) {
  correctServerTimeWithResponseProtocal(*protocol);
  auto response = std::make_shared<THHomeServiceResponse>();
  if (protocol->isSuccess()) {
    const platform::Value json = protocol->jsonData();
    response->setSourceData(json);
    if (response->success()) {
      auto home = THHomeInfoParser::homeInfoWithSourceData(json);
      if (home) {
        THDataCenter::defaultDataCenter()->saveDataModel(home, THDataCenter::kHomeDataModelKey);
        platform::NotificationCenter::defaultCenter().postNotificationName(kUpdateNotification);
      }
      response->homeInfo = home;
    }
  } else {
    response->setCode(protocol->errorCode());
    response->setMessage(protocol->errorMessage());
  }
  if (serviceBlock_) {
    Block block = std::move(serviceBlock_);
    serviceBlock_ = nullptr;
    block(response);
  }
  const auto& home = response->homeInfo;
  THServerRemoteControlService::sharedServiceRemoteControlService()->executeWithFlags(
      home ? home->controlFlags : 0, home ? home->controlParam : std::nullopt);
}
