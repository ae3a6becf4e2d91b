#pragma once
// The receiver of an AsyncSocket's events, called on the socket's run loop.

#include <cstdint>
#include <string>

#include "platform/foundation/Data.h"
#include "platform/net/NetError.h"

namespace platform {

class AsyncSocket;

class AsyncSocketDelegate {
 public:
  virtual ~AsyncSocketDelegate() = default;
  // Connected; host is the peer's numeric address.
  virtual void onSocketDidConnectToHost(AsyncSocket&, const std::string& /*host*/, uint16_t /*port*/) {}
  // A read finished: exactly the bytes it asked for.
  virtual void onSocketDidReadData(AsyncSocket&, const Data& /*data*/, int64_t /*tag*/) {}
  // A write finished: the kernel has taken all of its bytes.
  virtual void onSocketDidWriteData(AsyncSocket&, int64_t /*tag*/) {}
  // The socket closed because of the error (refused, reset, time-out, closed by the peer...).
  virtual void onSocketDidDisconnectWithError(AsyncSocket&, const NetError& /*error*/) {}
  // The socket closed without an error (disconnect was asked for).
  virtual void onSocketDidDisconnect(AsyncSocket&) {}
};

}  // namespace platform
