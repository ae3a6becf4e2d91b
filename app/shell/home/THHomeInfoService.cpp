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

// One main-page request: it carries its caller's block to the reply of this request alone.
class THHomeInfoRequest : public SNSRequestServiceDelegate,
                          public std::enable_shared_from_this<THHomeInfoRequest> {
 public:
  THHomeInfoRequest(std::shared_ptr<THHomeInfoService> service, THHomeInfoService::Block block)
      : service_(std::move(service)), block_(std::move(block)) {}
  void requestServiceResponseWithProtocol(SNSRequestService&,
                                          const std::shared_ptr<SNSResponseProtocol>& response) override {
    auto service = std::move(service_);
    if (!service) return;
    auto self = shared_from_this();
    std::erase_if(service->pending_, [&](const auto& pending) { return pending == self; });
    service->handleResponse(response, std::move(block_));
  }
  void drop() {
    service_.reset();
    block_ = nullptr;
  }

 private:
  std::shared_ptr<THHomeInfoService> service_;
  THHomeInfoService::Block block_;
};

std::shared_ptr<THHomeInfoService> THHomeInfoService::sharedService() {
  if (!*gHomeInfoServiceInstance) *gHomeInfoServiceInstance = std::make_shared<THHomeInfoService>();
  return *gHomeInfoServiceInstance;
}

void THHomeInfoService::resetForTesting() { gHomeInfoServiceInstance->reset(); }

void THHomeInfoService::getHomeInfoWithBlock(Block block) {
  auto request = std::make_shared<THHomeInfoRequest>(shared_from_this(), block);
  pending_.push_back(request);
  if (SNSRequestService::sharedService()->requestToURL(cgiPathWithCgiName(kCgiName), std::string(kCommand), "GET",
                                                       platform::Value(), kCachePolicy, std::nullopt, request)) {
    return;
  }
  // Not sent at all: the caller still hears, at once, that there is no answer.
  std::erase(pending_, std::shared_ptr<SNSRequestServiceDelegate>(request));
  request->drop();
  auto response = std::make_shared<THHomeServiceResponse>();
  response->setSourceData(platform::Value());
  if (block) block(response);
}

void THHomeInfoService::getHomeInfoWithUin(const std::optional<std::string>&, Block block) {
  getHomeInfoWithBlock(std::move(block));
}

void THHomeInfoService::cancelLoad() {
  auto pending = std::move(pending_);
  pending_.clear();
  // Each withdrawn request answers its own block with the cancelled failure.
  for (const auto& request : pending) SNSRequestService::sharedService()->cancelRequestWithDelegate(request);
}

void THHomeInfoService::requestServiceResponseWithProtocol(SNSRequestService&,
                                                           const std::shared_ptr<SNSResponseProtocol>& protocol) {
  handleResponse(protocol, nullptr);
}

void THHomeInfoService::handleResponse(const std::shared_ptr<SNSResponseProtocol>& protocol, Block block) {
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
      } else {
        // A page the parser refused (its couple cannot name a store) answers as no answer.
        response->setSourceData(platform::Value());
      }
      response->homeInfo = home;
    }
  } else {
    response->setCode(protocol->errorCode());
    response->setMessage(protocol->errorMessage());
  }
  if (block) block(response);
  // A withdrawn request (a relogin, a logout) carries no flags of the server to run.
  if (protocol->isCancelled()) return;
  const auto& home = response->homeInfo;
  THServerRemoteControlService::sharedServiceRemoteControlService()->executeWithFlags(
      home ? home->controlFlags : 0, home ? home->controlParam : std::nullopt);
}
