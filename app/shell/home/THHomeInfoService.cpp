#include "app/shell/home/THHomeInfoService.h"

#include <algorithm>

#include "SNSLib/CoreData/SNSCoreData.h"
#include "SNSLib/Request/SNSRequestService.h"
#include "SNSLib/Request/SNSResponseProtocol.h"
#include "app/shell/THRequestOwner.h"
#include "app/shell/home/THDataCenter.h"
#include "app/shell/home/THHomeInfo.h"
#include "app/shell/home/THHomeInfoParser.h"
#include "app/shell/home/THServerRemoteControlService.h"
#include "platform/foundation/Immortal.h"
#include "platform/foundation/NotificationCenter.h"

namespace {
platform::Immortal<std::shared_ptr<THHomeInfoService>> gHomeInfoServiceInstance;
}  // namespace

// One main-page request: it carries its caller's block to the reply of this request alone. The
// page names the couple and so picks the store: it is taken only while the account, couple and
// store of the moment it was asked are still current. A page that comes after they changed (a
// later page already picked another couple, another account signed in) selects, stores, announces
// and runs nothing, and its caller hears it as withdrawn.
class THHomeInfoRequest : public SNSRequestServiceDelegate, public std::enable_shared_from_this<THHomeInfoRequest> {
 public:
  THHomeInfoRequest(std::shared_ptr<THHomeInfoService> service, THHomeInfoService::Block block)
      : service_(std::move(service)), block_(std::move(block)), owner_(THRequestOwner::current()) {}
  void requestServiceResponseWithProtocol(SNSRequestService&,
                                          const std::shared_ptr<SNSResponseProtocol>& response) override {
    auto service = std::move(service_);
    if (!service) return;
    auto self = shared_from_this();
    std::erase_if(service->pending_, [&](const auto& pending) {
      auto waiting = pending.lock();
      return !waiting || waiting == self;
    });
    if (response && !response->isCancelled() && !actsForTheOwnerOfNow(*response)) {
      auto withdrawn = std::make_shared<THHomeServiceResponse>();
      withdrawn->setCode(THBaseServiceResponse::kCancelledCode);
      if (auto block = std::move(block_)) block(withdrawn);
      return;
    }
    service->handleResponse(response, std::move(block_));
  }
  // The page acts while the owner that asked is current, or when it names the couple of now and
  // the store open is that couple's (the same account): then it selects nothing another answer
  // picked meanwhile, as when two overlapping pages name the same couple.
  bool actsForTheOwnerOfNow(SNSResponseProtocol& response) const {
    const THRequestOwner now = THRequestOwner::current();
    if (owner_ == now) return true;
    if (owner_.account != now.account || !response.isSuccess()) return false;
    const std::string key = THHomeInfoParser::houseKeyWithSourceData(response.jsonData());
    return key == now.houseKey &&
           now.store == std::string(SNSCoreData::kFilePrefix) + key + SNSCoreData::kFileExtension;
  }
  void drop() {
    service_.reset();
    block_ = nullptr;
  }

 private:
  std::shared_ptr<THHomeInfoService> service_;
  THHomeInfoService::Block block_;
  THRequestOwner owner_;
};

std::shared_ptr<THHomeInfoService> THHomeInfoService::sharedService() {
  if (!*gHomeInfoServiceInstance) *gHomeInfoServiceInstance = std::make_shared<THHomeInfoService>();
  return *gHomeInfoServiceInstance;
}

void THHomeInfoService::resetForTesting() {
  gHomeInfoServiceInstance->reset();
}

void THHomeInfoService::getHomeInfoWithBlock(Block block) {
  auto request = std::make_shared<THHomeInfoRequest>(shared_from_this(), block);
  pending_.push_back(request);
  if (SNSRequestService::sharedService()->requestToURL(cgiPathWithCgiName(kCgiName), std::string(kCommand), "GET",
                                                       platform::Value(), kCachePolicy, std::nullopt, request)) {
    return;
  }
  // Not sent at all: the caller still hears, at once, that there is no answer.
  std::erase_if(pending_, [&](const auto& pending) { return pending.lock() == request; });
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
  for (const auto& waiting : pending)
    if (auto request = waiting.lock()) SNSRequestService::sharedService()->cancelRequestWithDelegate(request);
}

size_t THHomeInfoService::pendingRequests() const {
  return std::count_if(pending_.begin(), pending_.end(), [](const auto& pending) { return !pending.expired(); });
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
