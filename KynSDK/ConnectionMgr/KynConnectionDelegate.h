#pragma once
// KynConnectionDelegate: what a first-generation connection (HttpConnection_, TcpConnection__)
// tells its owner, synchronously on the connection's thread. Every operation is optional: the
// default does nothing, which is how an owner that does not answer it behaves.

#include <cstdint>

#include "platform/foundation/Data.h"

class KynConnection;

class KynConnectionDelegate {
 public:
  virtual ~KynConnectionDelegate() = default;

  // The TCP transport starts connecting (0, 1, 0), connects (1, 2, 0) or fails (new state 0 and
  // an error code).
  virtual void NotifyOldState(KynConnection& /*connection*/, int32_t /*oldState*/, int32_t /*newState*/,
                              int32_t /*errCode*/) {}
  // A whole packet (TCP) or the whole reply body (HTTP) has arrived.
  virtual void NotifyData(KynConnection& /*connection*/, const platform::Data& /*data*/) {}
  // The connection's own reachability watcher changed.
  virtual void NotifyApnState(KynConnection& /*connection*/, int32_t /*state*/, int32_t /*apn*/) {}
  // One packet's outcome: 2 sent, 3 failed or dropped, 4 timed out in the queue.
  virtual void NotifySendResultState(KynConnection& /*connection*/, int32_t /*state*/, int32_t /*length*/,
                                     int32_t /*tag*/) {}
  // After the TCP transport's DisConnect.
  virtual void NotifyDisconnect() {}
  // Each keep-alive tick of a connected TCP transport.
  virtual void NotifyKeepAlive(KynConnection& /*connection*/) {}
};
