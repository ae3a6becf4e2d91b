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
  // A request of this delegate was withdrawn before its answer (cancelRequestWithDelegate,
  // cancelAllRequest at a relogin or logout). `response` is a failure: isSuccess false, errorCode
  // SNSResponseProtocol::kCancelledCode, url and parameters of the request. It comes once per
  // request and instead of an answer: requestServiceResponseWithProtocol never follows for that
  // request, even when the loader reports late. The default ignores it; a caller that holds
  // something open for the request (a busy tip, a queue slot, an item shown "sending") takes it
  // to close or fail that without telling the user of an error.
  virtual void requestServiceDidCancelWithProtocol(SNSRequestService& /*service*/,
                                                   const std::shared_ptr<SNSResponseProtocol>& /*response*/) {}
};
