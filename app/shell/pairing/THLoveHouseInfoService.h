#pragma once
// THLoveHouseInfoService: the house settings of the signed-in user; here the switch that says
// whether the user accepts invitations ("twyn_user_invite_set" under "twyn.cgireq.relation").
// One waiting block per instance. Main thread only.

#include <cstdint>
#include <functional>
#include <memory>

#include "SNSLib/Request/SNSRequestServiceDelegate.h"
#include "SNSLib/Service/THBaseService.h"
#include "SNSLib/Service/THBaseServiceResponse.h"

class THLoveHouseInfoService : public THBaseService,
                               public SNSRequestServiceDelegate,
                               public std::enable_shared_from_this<THLoveHouseInfoService> {
 public:
  using Block = std::function<void(const std::shared_ptr<THBaseServiceResponse>&)>;
  static constexpr const char* kCommand = "twyn.cgireq.relation";
  static constexpr const char* kInviteSetCgi = "twyn_user_invite_set";
  static constexpr int32_t kRequestFailedCode = -404;

  static std::shared_ptr<THLoveHouseInfoService> sharedService();
  static void resetForTesting();

  // POSTs "status" "1" (accepts invitations) or "0"; the block gets the answer's code.
  void setCanAcceptInviteWithBlock(bool canAccept, Block block);

  void requestServiceResponseWithProtocol(SNSRequestService& service,
                                          const std::shared_ptr<SNSResponseProtocol>& response) override;

 private:
  Block serviceBlock_;
};
