#pragma once
// Upload connections: one per candidate address, reporting through an UploadDelegate on the
// thread (run loop) that connected them. UploadTcpConnection exchanges length-prefixed frames over
// a socket stream pair, or, with protocal 1, wraps each buffer in an HTTP request head and expects
// each reply behind an HTTP response head (HTTP-over-TCP).
//
// Failure codes (new state 0): 100 illegal frame size, 101 read failure, 103 connect time-out,
// 104 connection reset or end with an error, 105 other stream errors, 106 no route to host,
// 107 out of memory, -1 write failure.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "platform/foundation/Data.h"
#include "platform/net/StreamDelegate.h"

namespace platform {
class InputStream;
class OutputStream;
class Timer;
}  // namespace platform

class UploadConnectionV2;

enum UploadConnState : int32_t { kUploadNotConnected = 0, kUploadConnecting = 1, kUploadConnected = 2 };

class UploadDelegate {
 public:
  virtual ~UploadDelegate() = default;
  virtual void notifyState(UploadConnectionV2& c, int32_t oldState, int32_t newState, int32_t errCode,
                           const std::string& msg) {
    (void)c, (void)oldState, (void)newState, (void)errCode, (void)msg;
  }
  virtual void notifyData(UploadConnectionV2& c, const platform::Data& data) { (void)c, (void)data; }
  virtual void notifyWrite(UploadConnectionV2& c, int64_t written, int64_t total) { (void)c, (void)written, (void)total; }
  // 2: the pending buffer went out completely; 1: part of it.
  virtual void notifySendResult(UploadConnectionV2& c, int32_t state, int64_t length) {
    (void)c, (void)state, (void)length;
  }
  virtual void notifyDisconnect(UploadConnectionV2& c) { (void)c; }
};

class UploadConnectionV2 : public std::enable_shared_from_this<UploadConnectionV2> {
 public:
  virtual ~UploadConnectionV2() = default;

  virtual void Connect(const std::string& host, int32_t port, double timeOutSeconds) {
    (void)host, (void)port, (void)timeOutSeconds;
  }
  virtual void DisConnect() {}
  virtual bool IsConnected() const { return true; }
  virtual bool IsConnecting() const { return true; }
  virtual void clearDelegate() {}
  virtual int send(const platform::Data& data) { (void)data; return 0; }
  // Bytes written as they are (no frame); what the stream does not take at once is copied.
  virtual int sendRaw(platform::ByteView data) {
    (void)data;
    return 0;
  }
  virtual void streamInfo() {}
  virtual int inputStreamStatus() const { return -1; }
  virtual int outputStreamStatus() const { return -1; }
  virtual std::string getRemoteIPAddress() const { return ip; }

  void setDelegate(UploadDelegate* d) { delegate = d; }

  std::string ip;
  int32_t port = 0;
  std::string domainIp;
  UploadDelegate* delegate = nullptr;  // not owned; cleared by the owner before it goes away
  int32_t protocal = 0;
  int32_t retryCnt = 0;
  bool isFinishLoading = false;
};

class UploadTcpConnection : public UploadConnectionV2, public platform::StreamDelegate {
 public:
  // Frames are 4..kMaxFrameLength bytes, length field included.
  static constexpr uint32_t kMaxFrameLength = 2048000;
  // An HTTP-over-TCP reply head must end inside its first kHttpHeadWindow bytes.
  static constexpr size_t kHttpHeadWindow = 150;
  static constexpr size_t kHttpRequestHeadMax = 1024;

  static std::shared_ptr<UploadTcpConnection> create();
  ~UploadTcpConnection() override;

  void Connect(const std::string& host, int32_t port, double timeOutSeconds) override;
  void DisConnect() override;
  bool IsConnected() const override { return state_ == kUploadConnected; }
  bool IsConnecting() const override { return state_ == kUploadConnecting; }
  void clearDelegate() override { delegate = nullptr; }
  int send(const platform::Data& data) override;
  int sendRaw(platform::ByteView data) override;
  void streamInfo() override;
  int inputStreamStatus() const override;
  int outputStreamStatus() const override;
  std::string getRemoteIPAddress() const override;

  // The HTTP-over-TCP request head followed by the buffer; empty when the head does not fit.
  static platform::Data httpPack(const platform::Data& data, const std::string& host);

  void stream(platform::Stream& stream, platform::StreamEvent event) override;

 private:
  UploadTcpConnection();
  void clearReadParams();
  void invalidTimer();
  void checkConnectTimeout();
  void trySend();
  void writeDataError();
  void handleBytesAvailable();
  // Takes whole frames out of the receive buffer; false after a failure notice or a drop.
  bool deliverFrames();
  void notify(int32_t oldState, int32_t newState, int32_t code, const std::string& msg);
  void handleError(platform::Stream& stream);
  void handleEnd(platform::Stream& stream);

  std::shared_ptr<platform::InputStream> input_;
  std::shared_ptr<platform::OutputStream> output_;
  std::shared_ptr<platform::Timer> timer_;
  platform::Data sendPacket_;
  size_t sendOffset_ = 0;  // bytes of sendPacket_ already written
  bool havePending_ = false;
  platform::Data received_;  // bytes of the reply being assembled (head included in HTTP mode)
  int32_t state_ = kUploadNotConnected;
  bool isWriting_ = false;
  // The connection reported its stream broken (error or end); later writes fail at once.
  bool streamFailed_ = false;
  std::recursive_mutex mutex_;
};

