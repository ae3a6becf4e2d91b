#pragma once
// One request of a love-record service: its reply goes back to the service with this request's
// block, exactly once (services keep no block of their own, so overlapping requests never take
// each other's replies), and only while the account, couple and store that asked are current.

#include <memory>
#include <string>
#include <utility>

#include "SNSLib/Request/SNSRequestServiceDelegate.h"
#include "SNSLib/Service/THBaseServiceResponse.h"
#include "app/shell/THRequestOwner.h"

template <class Service>
class THLoveServiceCall : public SNSRequestServiceDelegate {
 public:
  using Block = typename Service::Block;
  THLoveServiceCall(std::shared_ptr<Service> service, std::string cgi, Block block)
      : service_(std::move(service)),
        cgi_(std::move(cgi)),
        block_(std::move(block)),
        owner_(THRequestOwner::current()) {}
  void requestServiceResponseWithProtocol(SNSRequestService&,
                                          const std::shared_ptr<SNSResponseProtocol>& response) override {
    auto service = std::move(service_);
    if (!service) return;
    // Asked by an account, couple or store that is gone: answered as a failed transfer, and
    // nothing of the reply reaches the store open now.
    service->handleResponse(cgi_, owner_.isCurrent() ? response : nullptr, std::move(block_));
  }
  // Withdrawn before its answer (a relogin or logout): answered once as a failure that carries
  // the cancelled code, so the caller can fail its item without showing an error.
  void requestServiceDidCancelWithProtocol(SNSRequestService&,
                                           const std::shared_ptr<SNSResponseProtocol>& response) override {
    auto service = std::move(service_);
    if (!service) return;
    service->handleResponse(cgi_, response, [block = std::move(block_)](const auto& reply) {
      if (reply) reply->setCode(THBaseServiceResponse::kCancelledCode);
      if (block) block(reply);
    });
  }

 private:
  std::shared_ptr<Service> service_;
  std::string cgi_;
  Block block_;
  THRequestOwner owner_;
};
