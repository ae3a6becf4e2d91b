#pragma once
// KynHttpRequestDelegate: what an HTTP request of the long connection tells its connection. The
// request performs each call on the thread that sent the packet (the "RequestThread"), never on
// its own thread; every operation is optional.

#include <memory>
#include <string>

class KynData;
class KynHttpRequest;

class KynHttpRequestDelegate {
 public:
  virtual ~KynHttpRequestDelegate() = default;

  // The request has started its stream.
  virtual void didRequestStart(const std::shared_ptr<KynHttpRequest>& /*request*/) {}
  // The whole reply body has arrived.
  virtual void didRequestFinish(const std::shared_ptr<KynHttpRequest>& /*request*/) {}
  // The exchange failed.
  virtual void didRequestFail(const std::shared_ptr<KynHttpRequest>& /*request*/) {}
  // The socket is open: the peer address, or "" when unknown.
  virtual void didRequestConnected(const std::string& /*address*/) {}
  // One piece of a streamed reply is complete.
  virtual void didReceviedTLVData(const std::shared_ptr<KynData>& /*data*/) {}
};
