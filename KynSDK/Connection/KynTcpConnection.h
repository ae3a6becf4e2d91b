#pragma once
// KynTcpConnection: the TCP transport of the long connection. Writes queued packets one after
// another over a socket stream pair, and cuts what arrives into whole packets (8-byte start:
// "kyn" NUL and a big-endian total length of 8 to 1 MiB) and, after a head packet that announces a
// streamed reply, into its units (5-byte start: a big-endian unit length of 5 to 512 KiB and a
// flag byte whose bit 0 marks the last unit). Everything is handed up as KynData.
//
// Runs on the thread that connects it, in that thread's run loop; a packet sent from another
// thread is queued there and written on that loop. Failures are reported as a move
// to state 0 with an error code (KynConnectionV2's table); the owner answers them with DisConnect.
// A clean end of the stream (the server closed) is such a failure too (105). Bytes that do not
// start with the magic are dropped up to the next place a magic could start, unreported. The
// connection never reconnects or resends by itself.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "KynSDK/Connection/KynConnectionV2.h"
#include "KynSDK/Connection/KynStreamEvents.h"
#include "KynSDK/Protocol/KynTLVHelper.h"

namespace platform {
class InputStream;
class OutputStream;
class Stream;
class Timer;
}  // namespace platform

class KynTcpConnection : public KynConnectionV2, public KynStreamEvents {
 public:
  static constexpr uint32_t kPacketHeadLength = 8;
  static constexpr uint32_t kMaxPacketLength = 0x100000;
  static constexpr uint32_t kUnitHeadLength = 5;
  static constexpr uint32_t kMaxUnitLength = 0x80000;

  // What the reader reads next.
  enum RecvStep : int32_t { kPacketHead = 0, kPacketBody = 1, kUnitHead = 2, kUnitBody = 3 };

  static std::shared_ptr<KynTcpConnection> create();
  KynTcpConnection();
  ~KynTcpConnection() override;

  void connect(const std::string& ip, int32_t port, int32_t timeoutSeconds) override;
  // -1 for empty bytes (nothing queued); otherwise queues the packet with the configured send
  // time-out, writes when the output has room, and answers 0.
  int32_t send(platform::Data bytes, int32_t tag) override;
  void DisConnect() override;
  // The peer address of the socket, or ip() when it cannot be read.
  std::string getRemoteIPAddress() override;

  bool IsConnected() const { return networkState_ == kStateConnected; }
  bool IsConnecting() const { return networkState_ == kStateConnecting; }
  bool IsDisConnected() const { return networkState_ == kStateDisconnected; }
  int32_t networkState() const { return networkState_; }
  int32_t recvStep() const { return recvStep_; }

  const std::shared_ptr<platform::InputStream>& input() const { return input_; }
  const std::shared_ptr<platform::OutputStream>& output() const { return output_; }
  // The unwritten rest of the packet being written (empty when no write is under way).
  platform::Data sendPacket() const;

 private:
  struct StepResult {
    bool failed = false;
    int32_t code = 0;
    const char* text = "";
    bool progressed = true;  // false when a read brought nothing
    static StepResult fail(int32_t code, const char* text) { return {true, code, text, true}; }
  };

  // After a head without the magic: keeps the head bytes from the first place a magic could
  // start (as the next head's first bytes) and answers how many were kept.
  size_t resyncOnMagic();
  void check_connect_timeout();
  void cancelConnectTimer();
  void openStream(const std::shared_ptr<platform::Stream>& stream);
  void releaseStream(const std::shared_ptr<platform::Stream>& stream);
  void releaseStreams();

  std::shared_ptr<void> holdForEvent() override { return shared_from_this(); }
  void handleStreamOpenCompleted() override;
  void handleStreamBytesAvailable() override;
  void handleStreamSpaceAvailable() override;
  void handleStreamErrorOccurred(platform::Stream& stream) override;
  void handleStreamEndEncountered(platform::Stream& stream) override;

  // On the connection's loop: writes what the output takes of the queue.
  void writeQueued();
  void TrySend();
  void writeDataError();

  StepResult recvPacketCommLen();
  StepResult recvPacketCommBody();
  StepResult recvTLVPacketLen();
  StepResult recvTLVPacketBody();
  void completePacket();
  void completeUnit();
  void clearReadParams();
  double secondsSinceRecvBegin() const;

  void disconnectNow(bool notifyDelegate);

  std::shared_ptr<platform::InputStream> input_;
  std::shared_ptr<platform::OutputStream> output_;
  platform::Data sendPacket_;
  size_t sendOffset_ = 0;  // bytes of sendPacket_ already written
  int32_t tag_ = 0;
  std::shared_ptr<platform::Timer> connectTimer_;
  int32_t networkState_ = kStateDisconnected;
  int32_t recvStep_ = kPacketHead;
  uint8_t packetLenBuf_[kPacketHeadLength] = {};
  std::vector<uint8_t> packetBuf_;
  int32_t lenToRead_ = kPacketHeadLength;
  int32_t lenHaveRead_ = 0;
  KynTLVHelper tlvHelper_;
  double recvBegin_ = 0;
  bool isWriting_ = false;
};
