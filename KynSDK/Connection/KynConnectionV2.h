#pragma once
// KynConnectionV2: the common base of the long connection's transports (KynTcpConnection and
// KynHttpConnectionV2). A connection carries ready-made packets to one server address and hands
// what comes back to its delegate; it knows the packets' framing, not their content. It keeps the
// queue of packets accepted by send() and not yet taken for writing; when any queued packet's
// time-out fires, every queued packet is reported as timed out (state 4) and the queue emptied.
//
// Connections are made with std::make_shared (they hand weak references of themselves to their
// streams, timers and requests) and used on one thread: the one whose run loop they connected on.
// send() may be called from another thread as well: the packet is queued there, and its writing,
// its time-out and its report happen on the connection's own loop.

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "KynSDK/Connection/KynConnectionV2Delegate.h"
#include "platform/foundation/Data.h"

class KynWritePacket;

namespace platform {
class RunLoop;
}

class KynConnectionV2 : public std::enable_shared_from_this<KynConnectionV2> {
 public:
  // Connection states.
  static constexpr int32_t kStateDisconnected = 0;
  static constexpr int32_t kStateConnecting = 1;
  static constexpr int32_t kStateConnected = 2;  // EConnected

  // Send results of one packet.
  static constexpr int32_t kSendResultSent = 2;
  static constexpr int32_t kSendResultDropped = 3;
  static constexpr int32_t kSendResultTimedOut = 4;

  // Error codes of the connections (shared by both transports).
  static constexpr int32_t kErrorIllegalSize = 100;
  static constexpr int32_t kErrorRead = 101;
  static constexpr int32_t kErrorEmptyAddress = 102;
  static constexpr int32_t kErrorConnectTimeout = 103;
  static constexpr int32_t kErrorConnectionReset = 104;
  static constexpr int32_t kErrorStream = 105;
  static constexpr int32_t kErrorHostUnreachable = 106;
  static constexpr int32_t kErrorWrite = -1;

  // How long a packet may wait in the queue when the configuration gives no usable value.
  static constexpr int32_t kDefaultSendTimeout = 20;

  KynConnectionV2();
  virtual ~KynConnectionV2();
  KynConnectionV2(const KynConnectionV2&) = delete;
  KynConnectionV2& operator=(const KynConnectionV2&) = delete;

  // Each transport overrides these; the base does nothing (send answers 0).
  virtual void connect(const std::string& ip, int32_t port, int32_t timeoutSeconds);
  virtual int32_t send(platform::Data bytes, int32_t tag);
  // Reports every queued packet as dropped (state 3, length 0) in queue order, then empties the queue.
  virtual void DisConnect();
  // The action of every packet timer: reports every queued packet as timed out (state 4, length
  // 0) in queue order, then empties the queue. The connection itself stays up.
  virtual void sendTimeout();
  // Always true: the sessions' readiness test. The transports' own test is IsConnected.
  virtual bool isConnected() const { return true; }
  virtual int32_t requestCount() const;
  virtual std::string getRemoteIPAddress();

  void clearDelegate() { delegate_.reset(); }
  std::shared_ptr<KynConnectionV2Delegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<KynConnectionV2Delegate> delegate) { delegate_ = std::move(delegate); }

  const std::string& ip() const { return ip_; }
  void setIp(std::string ip) { ip_ = std::move(ip); }
  int32_t port() const { return port_; }
  void setPort(int32_t port) { port_ = port; }
  const std::optional<std::string>& realIp() const { return realIp_; }
  void setRealIp(std::optional<std::string> realIp) { realIp_ = std::move(realIp); }
  // The tags of the queued packets, in queue order.
  std::deque<int32_t> writeQueueTags() const;

  // The configured time a packet may wait in a queue, in whole seconds (20 when not set).
  static int32_t configuredSendTimeout();

 protected:
  // The loop the connection is served on: the calling thread's, taken by connect().
  void bindToCurrentLoop();
  // That loop (none before connect()).
  std::shared_ptr<platform::RunLoop> ownerLoop() const;
  // True when the calling thread is the one serving the connection (or none was bound yet).
  bool onOwnerLoop() const;

  void notifyState(int32_t oldState, int32_t newState, int32_t errCode, const std::optional<std::string>& msg);
  void notifyData(const std::shared_ptr<KynData>& data);
  void notifySendResult(int32_t state, int32_t length, int32_t tag);
  // Takes every queued packet out (their timers stopped) and reports each with the state.
  void reportQueue(int32_t state);

  std::string ip_;
  int32_t port_ = 0;
  std::optional<std::string> realIp_;
  std::weak_ptr<KynConnectionV2Delegate> delegate_;
  mutable std::recursive_mutex queueMutex_;
  std::deque<std::shared_ptr<KynWritePacket>> writeQueue_;

 private:
  std::weak_ptr<platform::RunLoop> ownerLoop_;  // under queueMutex_
};
