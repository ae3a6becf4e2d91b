#pragma once
// SNSRequestServicePlugin: sees every request before it is sent and every answer before and after
// it is delivered. Every call is optional: an unanswered question (std::nullopt) is no veto.

#include <memory>
#include <optional>

#include "platform/foundation/Data.h"

class SNSRequestItem;
class SNSRequestService;
class SNSResponseProtocol;

class SNSRequestServicePlugin {
 public:
  virtual ~SNSRequestServicePlugin() = default;
  virtual std::optional<bool> serviceShouldSendWithItem(SNSRequestService&, const std::shared_ptr<SNSRequestItem>&) {
    return std::nullopt;
  }
  virtual void serviceDidSendWithItem(SNSRequestService&, const std::shared_ptr<SNSRequestItem>&) {}
  virtual std::optional<bool> serviceShouldCompletedWithData(SNSRequestService&, const platform::Data&,
                                                             const std::shared_ptr<SNSRequestItem>&) {
    return std::nullopt;
  }
  virtual std::optional<bool> serviceShouldCompletedWithProtocol(SNSRequestService&,
                                                                 const std::shared_ptr<SNSResponseProtocol>&,
                                                                 const std::shared_ptr<SNSRequestItem>&) {
    return std::nullopt;
  }
  virtual void serviceDidCompleteWithProtocol(SNSRequestService&, const std::shared_ptr<SNSResponseProtocol>&,
                                              const std::shared_ptr<SNSRequestItem>&) {}
};
