#pragma once
// THHomeInfoService: fetches the main page ("twyn_app_mainpage" under "twyn.cgireq.mainpage",
// GET, cache policy 1), parses it, stores the home info in THDataCenter, announces it, answers the
// one waiting caller and then runs the server's remote-control flags. A page answered after the
// account, couple or store that asked changed does none of this (unless it names the couple and
// store open now, which it then selects again unchanged): its caller hears
// THBaseServiceResponse::kCancelledCode. Main thread only.
// THHomeServiceResponse and THLoveHouseInfoResponse are the replies carrying the home info and
// the house.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "SNSLib/Request/SNSRequestServiceDelegate.h"
#include "SNSLib/Service/THBaseService.h"
#include "SNSLib/Service/THBaseServiceResponse.h"

class THHomeInfo;
class THLoveHouseInfo;

class THHomeServiceResponse : public THBaseServiceResponse {
 public:
  std::shared_ptr<THHomeInfo> homeInfo;
};

class THLoveHouseInfoResponse : public THBaseServiceResponse {
 public:
  std::shared_ptr<THLoveHouseInfo> mLoveHouse;
};

class THHomeInfoService : public THBaseService,
                          public SNSRequestServiceDelegate,
                          public std::enable_shared_from_this<THHomeInfoService> {
 public:
  using Block = std::function<void(const std::shared_ptr<THHomeServiceResponse>&)>;

  static constexpr const char* kCgiName = "twyn_app_mainpage";
  static constexpr const char* kCommand = "twyn.cgireq.mainpage";
  static constexpr int32_t kCachePolicy = 1;
  static constexpr const char* kUpdateNotification = "__THHomeInfoDataModelUpdateNotification";

  static std::shared_ptr<THHomeInfoService> sharedService();
  static void resetForTesting();

  // Sends a main-page request whose reply (or failure) reaches this block alone.
  void getHomeInfoWithBlock(Block block);
  void getHomeInfoWithUin(const std::optional<std::string>& uin, Block block);
  // Withdraws the waiting requests; each block hears once, with
  // THBaseServiceResponse::kCancelledCode, and nothing is stored or run for them.
  void cancelLoad();
  bool hasPendingBlock() const { return pendingRequests() > 0; }
  size_t pendingRequests() const;

  // A reply that no request of this service is waiting for (stored and announced, no block).
  void requestServiceResponseWithProtocol(SNSRequestService& service,
                                          const std::shared_ptr<SNSResponseProtocol>& response) override;

 private:
  friend class THHomeInfoRequest;
  void handleResponse(const std::shared_ptr<SNSResponseProtocol>& protocol, Block block);

  // The requests waiting for an answer. Each is owned by its place in the request service and
  // owns this service until answered: a screen's own service outlives the screen while its page
  // is on the way, and a request the request service lets go of takes the service with it.
  std::vector<std::weak_ptr<SNSRequestServiceDelegate>> pending_;
};
