#pragma once
// A request-service delegate that records the answers it is given, in order, and apart from them
// the notices of its withdrawn requests.

#include <memory>
#include <vector>

#include "SNSLib/Request/SNSRequestService.h"
#include "SNSLib/Request/SNSRequestServiceDelegate.h"
#include "SNSLib/Request/SNSResponseProtocol.h"

namespace snstest {

class Answers : public SNSRequestServiceDelegate {
 public:
  void requestServiceResponseWithProtocol(SNSRequestService&, const std::shared_ptr<SNSResponseProtocol>& r) override {
    got.push_back(r);
  }
  void requestServiceDidCancelWithProtocol(SNSRequestService&, const std::shared_ptr<SNSResponseProtocol>& r) override {
    cancelled.push_back(r);
  }
  std::vector<std::shared_ptr<SNSResponseProtocol>> got;
  std::vector<std::shared_ptr<SNSResponseProtocol>> cancelled;
};

}  // namespace snstest
