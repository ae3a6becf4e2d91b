#pragma once
// TcpConnection__: the first-generation TCP transport of the network service. Carries ready-made
// packets over a socket stream pair, plain or (protocal 1) each wrapped in an HTTP POST, with a
// queued writer, a connect time-out, a keep-alive tick and a reachability hook; reports through
// KynConnectionDelegate. Plain framing read: "kyn" NUL and a big-endian total length of 8 to
// 2,048,000 counting the whole packet. The long connection's sessions use KynTcpConnection; this
// transport is offered interface of the service.
//
// The inherited protocal() chooses the mode: 0 plain (the default), 1 every packet in an HTTP POST.
//
// Made with create() (which also starts observing reachability changes) and used on the thread
// that connects and sends. Failures are reported with new state 0 and leave the state as it was;
// the owner answers them with DisConnect.

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "KynSDK/ConnectionMgr/KynConnection.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/net/StreamDelegate.h"

namespace platform {
class InputStream;
class OutputStream;
class Stream;
class Timer;
}  // namespace platform

class WritePacket;

class TcpConnection__ : public KynConnection, public platform::StreamDelegate {
 public:
  static constexpr uint32_t kPacketHeadLength = 8;
  static constexpr uint32_t kMaxPacketLength = 2048000;
  static constexpr size_t kHttpHeadBufferLength = 150;
  static constexpr int32_t kStateDisconnected = 0;
  static constexpr int32_t kStateConnecting = 1;
  static constexpr int32_t kStateConnected = 2;
  // Error codes (all reported with new state 0).
  static constexpr int32_t kErrorIllegalSize = 100;
  static constexpr int32_t kErrorRead = 101;
  static constexpr int32_t kErrorConnectTimeout = 103;
  static constexpr int32_t kErrorConnectionReset = 104;
  static constexpr int32_t kErrorStream = 105;
  static constexpr int32_t kErrorHostUnreachable = 106;
  static constexpr int32_t kErrorWrite = -1;
  // The name the reachability watcher posts.
  static constexpr const char* kReachabilityChangedNotification = "KynNetworkReachabilityChangedNotification";

  static std::shared_ptr<TcpConnection__> create();
  TcpConnection__();
  ~TcpConnection__() override;

  void Connect(const char* host, int32_t port, double timeOut) override;
  // -1 for empty data; otherwise queued (wrapped in HTTP in HTTP mode), 0.
  int32_t send(platform::Data data, int32_t tag) override;
  void DisConnect() override;
  bool IsConnected() const override { return networkState_ == kStateConnected; }
  bool IsConnecting() const { return networkState_ == kStateConnecting; }
  bool IsDisConnected() const { return networkState_ == kStateDisconnected; }
  int32_t connectionType() const override { return kProtocolTcp; }
  // The status of the connection's own reachability watcher (0 not reachable, 1 mobile network,
  // 2 Wi-Fi); 0 without one.
  int32_t netType() const override;
  int32_t requestCount() const override;
  void clearDelegate() override;
  std::string className() const override { return "TcpConnection__"; }

  // The request text "POST /api HTTP/1.1 ..." naming the host and the packet's length, then the packet.
  static platform::Data httpPack(const platform::Data& packet, const std::string& host);
  // The body of a whole HTTP reply held in data; none for empty, non-HTTP or incomplete data.
  static std::optional<platform::Data> httpUnpack(const platform::Data& data);

  // The action of every packet timer: every queued packet is reported as timed out.
  void sendTimeout();
  void socketError();
  void detectIdle();
  void reachabilityChanged(const platform::Notification& notification);

  void stream(platform::Stream& stream, platform::StreamEvent event) override;

  const std::shared_ptr<platform::InputStream>& input() const { return input_; }
  const std::shared_ptr<platform::OutputStream>& output() const { return output_; }
  platform::Data sendPacket() const;
  int32_t retryCnt() const { return retryCnt_; }
  void setRetryCnt(int32_t v) { retryCnt_ = v; }
  double keepAliveInterval() const { return keepAliveInterval_; }
  void setKeepAliveInterval(double seconds) { keepAliveInterval_ = seconds; }
  int32_t networkState() const { return networkState_; }

 private:
  void check_connect_timeout();
  void cancelConnectTimer();
  void cancelIdleTimer();
  void openStream(const std::shared_ptr<platform::Stream>& stream);
  void releaseStream(const std::shared_ptr<platform::Stream>& stream);
  void TrySend();

  void handleStreamBytesAvailable();
  // One step of the reader; answers false when the loop must stop.
  bool readPlainHead();
  bool readHttpHead();
  bool readBody();
  void packetComplete();
  void clearReadParams();
  void notifyState(int32_t oldState, int32_t newState, int32_t errCode);
  void notifySendResult(int32_t state, int32_t length, int32_t tag);
  void reportQueue(int32_t state);

  std::shared_ptr<platform::InputStream> input_;
  std::shared_ptr<platform::OutputStream> output_;
  platform::Data sendPacket_;
  size_t sendOffset_ = 0;
  int32_t tag_ = 0;
  std::shared_ptr<platform::Timer> connectTimer_;
  std::shared_ptr<platform::Timer> idleTimer_;
  bool readingPacketLen_ = true;
  uint8_t packetLenBuf_[kPacketHeadLength] = {};
  uint8_t packetLenBuf2_[kHttpHeadBufferLength] = {};
  std::vector<uint8_t> packetBuf_;
  int32_t lenToRead_ = kPacketHeadLength;
  int32_t lenHaveRead_ = 0;
  int32_t networkState_ = kStateDisconnected;
  bool isWriting_ = false;
  int32_t retryCnt_ = 0;
  std::deque<std::shared_ptr<WritePacket>> writeQueue_;
  mutable std::recursive_mutex lock_;
  mutable std::recursive_mutex publicLock_;
  double keepAliveInterval_ = 180;
  platform::NotificationCenter::ObserverToken reachabilityObserver_;
};
