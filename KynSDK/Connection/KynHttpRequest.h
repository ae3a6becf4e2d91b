#pragma once
// KynHttpRequest: one packet of the HTTP connection, posted as one HTTP exchange. It runs as an
// operation on the connection's queue: on the queue's thread it opens a KynHttpStream, posts the
// packet and runs that thread's run loop until the exchange has ended. The reply body is cut as
// it arrives: a head packet that announces a streamed reply (flag 0x10) and is shorter than the
// body is handed up at once, then each unit (a big-endian length of at least 5 counting its
// 5-byte head, and a flag byte whose bit 0 marks the last unit); a body that is one packet is
// handed up whole at the end. A body may carry more than one packet (someone on the path can put
// packets ahead of the server's reply): whatever follows a packet or a stream's last unit is read
// as the next packet, up to kMaxPacketsPerExchange, and each is handed up as it completes, so
// that a packet the request layer drops does not hide the reply behind it. Every result is
// performed on the thread that sent the packet (callBackLoop).
//
// A request under way gives up after readTimeout() seconds without any progress of its exchange
// (connecting, writing or reading), so a stalled peer never keeps its slot. However it ends -
// finished, failed, timed out, cancelled, or ended by an exception - the operation finishes and
// frees its slot, and the connection is told at most once.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "KynSDK/Connection/KynHttpStreamDelegate.h"
#include "KynSDK/Protocol/KynTLVHelper.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/Operation.h"
#include "platform/net/NetError.h"

namespace platform {
class RunLoop;
class Timer;
}  // namespace platform

class KynData;
class KynHttpRequestDelegate;
class KynHttpStream;
class KynWritePacket;

class KynHttpRequest : public platform::Operation, public KynHttpStreamDelegate {
 public:
  // The Host header until the connection sets its own: the service's own domain.
  static constexpr const char* kDefaultHostName = "kyn.twynhome.example";
  static constexpr int32_t kDefaultReadTimeout = 60;
  // The failure of a request whose exchange made no progress for readTimeout() seconds.
  static constexpr int32_t kErrorReadTimeout = -1010;
  // The most packets one reply body is read for (a streamed reply's head counts, its units do
  // not); the bytes after them are not read. The body's bytes are bounded by the stream's
  // largest content length.
  static constexpr int32_t kMaxPacketsPerExchange = 8;

  // What the body reader reads next.
  enum RecvStep : int32_t {
    kPacketHead = 0,  // the first 8 bytes
    kHeadPacket = 1,  // the whole head packet
    kUnitHead = 2,
    kUnitBody = 3,
    kWholeBody = 4,  // a body that is one plain packet: handed up whole at the end
    kDone = 5,       // nothing more of the body is read
  };

  // initWithIP:port:timeout: (the seconds are not used).
  static std::shared_ptr<KynHttpRequest> create(std::string ip, int32_t port, uint32_t timeout = 0);
  KynHttpRequest(std::string ip, int32_t port);
  ~KynHttpRequest() override;

  void start() override;
  // From any thread: the stream is cancelled on the request's own thread and the run ends; the
  // delegate hears nothing of it.
  void cancel() override;
  // Clears the delegate (nothing more is reported) and cancels.
  void clearDelegatesAndCancel();
  // After cancel(): waits up to `limit` until the request's own thread has left the exchange (its
  // stream closed, nothing more read, handed up or logged). True at once for a request that never
  // ran, and false without waiting on the request's own thread.
  bool waitUntilRunEnded(std::chrono::milliseconds limit);
  bool isConcurrent() const { return true; }

  void setDelegate(std::weak_ptr<KynHttpRequestDelegate> delegate);
  std::shared_ptr<KynHttpRequestDelegate> delegate() const;
  void setPacket(std::shared_ptr<KynWritePacket> packet) { packet_ = std::move(packet); }
  const std::shared_ptr<KynWritePacket>& packet() const { return packet_; }
  // The packet's tag (its seqNo), 0 without a packet.
  int32_t tag() const;
  // The length of the posted packet.
  uint32_t packetLength() const { return packetLength_; }
  void setCallBackLoop(std::weak_ptr<platform::RunLoop> loop) { callBackLoop_ = std::move(loop); }
  void setHostName(std::string hostName) { hostName_ = std::move(hostName); }
  const std::string& hostName() const { return hostName_; }
  const std::string& urlString() const { return urlString_; }
  const std::string& ip() const { return ip_; }
  int32_t port() const { return port_; }
  double readTimeout() const { return readTimeout_; }
  void setReadTimeout(double seconds) { readTimeout_ = seconds; }

  uint32_t responseStatusCode() const { return responseStatusCode_.load(); }
  int64_t expectDataLen() const { return expectDataLen_.load(); }
  // The reply body received so far (for a streamed reply: what has not been handed up yet).
  platform::Data responseData() const;
  std::optional<platform::NetError> err() const;
  bool tlvMode() const { return tlvMode_.load(); }
  // The body was handed up in pieces as they arrived (a streamed reply, or more than one packet):
  // nothing is left to hand up at the end.
  bool cutUp() const { return cutUp_.load(); }
  double tRecvBegin() const { return tRecvBegin_; }
  // Seconds from the first 8 body bytes until now.
  double secondsSinceRecvBegin() const;

  // The stream's callbacks (on the request's thread).
  void connectiondidReceiveResponse(RawHttpStream& stream) override;
  void connectionDidReceiveData(RawHttpStream& stream, const platform::Data& data) override;
  void connectionDidFinishLoading(RawHttpStream& stream) override;
  void connectionDidFailWithError(RawHttpStream& stream, const platform::NetError& error) override;
  void connectionDidSendBodyData(RawHttpStream& stream, int32_t bytesWritten, int32_t totalBytesWritten,
                                 int32_t totalBytesExpectedToWrite) override;
  void connectiondidConnected(RawHttpStream& stream) override;

  // Runs the body reader over bytes as if they had arrived (the reader's own entry for its tests
  // and the fuzz target): pieces of a streamed reply go to `onPiece` instead of the delegate.
  // Answers false once the body was refused.
  bool feedBodyForTesting(int64_t contentLength, const platform::Data& bytes,
                          const std::function<void(const std::shared_ptr<KynData>&)>& onPiece);

 private:
  std::shared_ptr<KynHttpRequest> self();
  void startKYNHTTPStream();
  void markAsFinished();
  void restartReadTimer();
  void stopReadTimer();
  void readTimedOut();
  // Ends the exchange as failed: the stream is cancelled, the delegate told, the run ended.
  void failRequest(std::optional<platform::NetError> error);

  // Cuts the body received so far; answers false when it is refused (a unit shorter than its head).
  bool processRecvData();
  // Each step answers whether the reader moved on (false: it waits for more bytes, or is done).
  bool recvPacketCommLen();
  bool recvPacketCommBody();
  bool recvTLVPacketLen();
  void recvTLVPacketBody();
  // After a packet handed up whole or a stream's last unit: the next packet of the body, or the
  // end of the reading (the body is read, or it carried kMaxPacketsPerExchange packets).
  void readNextPacket();
  void handUp(const std::shared_ptr<KynData>& data);

  // Performs the call on callBackLoop when the delegate is set, and again checks it there.
  void performOnCallBack(std::function<void(KynHttpRequestDelegate&, const std::shared_ptr<KynHttpRequest>&)> call);

  std::string urlString_;
  std::string ip_;
  int32_t port_ = 0;
  std::string hostName_ = kDefaultHostName;
  std::shared_ptr<KynHttpStream> stream_;
  std::weak_ptr<platform::RunLoop> callBackLoop_;
  std::shared_ptr<KynWritePacket> packet_;
  uint32_t packetLength_ = 0;
  double readTimeout_ = kDefaultReadTimeout;

  mutable std::recursive_mutex mutex_;  // delegate, run loop, flags and the receive buffer
  std::weak_ptr<KynHttpRequestDelegate> delegate_;
  std::shared_ptr<platform::RunLoop> runLoop_;
  bool cancelRequested_ = false;
  bool done_ = false;      // the exchange has ended; the run may return
  bool running_ = false;   // start() is in the exchange on runThread_
  std::thread::id runThread_;
  std::condition_variable_any runEnded_;
  std::shared_ptr<platform::Timer> readTimer_;
  std::function<void(const std::shared_ptr<KynData>&)> pieceSink_;  // tests and fuzzing only

  platform::Data recvData_;
  std::atomic<int64_t> expectDataLen_{0};
  std::atomic<uint32_t> responseStatusCode_{0};
  std::optional<platform::NetError> err_;
  int32_t recvStep_ = kPacketHead;
  int32_t lenToRead_ = 0;
  KynTLVHelper tlvHelper_;
  size_t tlvBeginPos_ = 0;  // where the next piece begins in the receive buffer
  size_t bodyTaken_ = 0;    // body bytes handed up and gone from the receive buffer
  int32_t packetsRead_ = 0;
  std::atomic<bool> tlvMode_{false};
  std::atomic<bool> cutUp_{false};
  double tRecvBegin_ = 0;
};
