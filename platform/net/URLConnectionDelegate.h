#pragma once
// The receiver of a URL connection's events, called on the run loop of the thread that started it.

#include <cstdint>
#include <optional>

#include "platform/foundation/Data.h"
#include "platform/net/HTTPURLResponse.h"
#include "platform/net/NetError.h"
#include "platform/net/URLRequest.h"

namespace platform {

class URLConnection;

class URLConnectionDelegate {
 public:
  virtual ~URLConnectionDelegate() = default;
  // A redirect: answers the request to send instead (the proposed one by default), or nullopt to
  // stop and take the redirect reply itself as the reply.
  virtual std::optional<URLRequest> connectionWillSendRequest(URLConnection&, const URLRequest& request,
                                                              const HTTPURLResponse& /*redirectResponse*/) {
    return request;
  }
  // The reply head: status, header fields and declared length.
  virtual void connectionDidReceiveResponse(URLConnection&, const HTTPURLResponse&) {}
  // The next chunk of the body.
  virtual void connectionDidReceiveData(URLConnection&, const Data&) {}
  // Progress of the request body.
  virtual void connectionDidSendBodyData(URLConnection&, int64_t /*bytesWritten*/, int64_t /*totalBytesWritten*/,
                                         int64_t /*totalBytesExpectedToWrite*/) {}
  virtual void connectionDidFinishLoading(URLConnection&) {}
  virtual void connectionDidFailWithError(URLConnection&, const NetError&) {}
};

}  // namespace platform
