#pragma once
// THBizConfigService: asks the server, once after each successful login, which business
// configurations changed since the version stamps the app holds, and merges the answer into the
// loader's overlay (THBizConfigLoader). Main thread only.

#include <memory>
#include <string>

#include "SNSLib/Request/SNSRequestServiceDelegate.h"
#include "SNSLib/Service/THBaseService.h"

class THBizConfigService : public THBaseService,
                           public SNSRequestServiceDelegate,
                           public std::enable_shared_from_this<THBizConfigService> {
 public:
  static constexpr const char* kCgiName = "twyn_app_config";
  static constexpr const char* kCommand = "twyn.cgireq.setting";
  static constexpr const char* kNoContentMessage = "Failed to resolve config content";

  static std::shared_ptr<THBizConfigService> sharedService();
  static void resetForTesting();

  // Sends the check; false when the request service refused it.
  bool updateBizConfig();

  // SNSRequestServiceDelegate
  void requestServiceResponseWithProtocol(SNSRequestService& service,
                                          const std::shared_ptr<SNSResponseProtocol>& response) override;
};
