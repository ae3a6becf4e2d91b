#pragma once
// SNSRequestServiceDelegate: the receiver of a request's answer (a feature service).

#include <memory>

class SNSRequestService;
class SNSResponseProtocol;

class SNSRequestServiceDelegate {
 public:
  virtual ~SNSRequestServiceDelegate() = default;
  virtual void requestServiceResponseWithProtocol(SNSRequestService& service,
                                                  const std::shared_ptr<SNSResponseProtocol>& response) = 0;
};
