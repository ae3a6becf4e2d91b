#pragma once
// KynConnectionV2Delegate: what a connection of the long connection tells its owner (the
// session, or the address speed test), synchronously on the connection's thread. Every operation
// is optional: the default does nothing, which is how an owner that does not answer it behaves.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class KynConnectionV2;
class KynData;

class KynConnectionV2Delegate {
 public:
  virtual ~KynConnectionV2Delegate() = default;

  // Connecting (0 -> 1), connected (1 -> 2) and every failure that ends the connection (new
  // state 0 with an error code: 100 to 106, or -1 for a write error).
  virtual void NotifyOldState(KynConnectionV2& /*connection*/, int32_t /*oldState*/, int32_t /*newState*/,
                              int32_t /*errCode*/, const std::optional<std::string>& /*msg*/) {}
  // A packet, or one unit of a streamed reply, has been received whole.
  virtual void NotifyKynData(KynConnectionV2& /*connection*/, const std::shared_ptr<KynData>& /*data*/) {}
  // One queued packet's outcome: 2 written, 3 dropped or failed, 4 timed out in the queue.
  virtual void NotifySendResultState(KynConnectionV2& /*connection*/, int32_t /*state*/, int32_t /*length*/,
                                     int32_t /*tag*/) {}
  // Bytes are waiting on the input, before any of them are read.
  virtual void NotifyBytesAvailable(KynConnectionV2& /*connection*/) {}
  // The TCP connection has disconnected at its owner's request.
  virtual void NotifyDisconnect() {}
};
