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
  // SNSResponseProtocol::kCancelledCode (isCancelled()), url and parameters of the request. It
  // comes once per request and instead of an answer: no other call follows for that request, even
  // when the loader reports late. The default hands it to requestServiceResponseWithProtocol, so
  // that a caller's failure path (its block, its busy tip, its item shown "sending") runs for a
  // withdrawn request as for any other failure. A caller that overrides this method hears the
  // withdrawal here alone.
  virtual void requestServiceDidCancelWithProtocol(SNSRequestService& service,
                                                   const std::shared_ptr<SNSResponseProtocol>& response) {
    requestServiceResponseWithProtocol(service, response);
  }
};
