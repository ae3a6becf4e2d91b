/*
 * Implements the socket-stream connection. Connect() opens a stream pair on the calling thread's
 * run loop and arms a one-shot connect timer; stream() then routes stream events to the open,
 * read, write, error and end handlers. An outgoing buffer is written at once or parked in
 * sendPacket_ at sendOffset_, and trySend() finishes it on space-available events. Incoming bytes
 * collect in received_, where deliverFrames() cuts length-prefixed frames, each behind an HTTP
 * head when protocal is 1. DisConnect() tears everything down and ends with notifyDisconnect.
 */
#include <arpa/inet.h>
#include <sys/socket.h>

#include <cstdio>
#include <algorithm>
#include <cstring>

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Timer.h"
#include "platform/net/InputStream.h"
#include "platform/net/OutputStream.h"
#include "platform/net/Stream.h"
#include "upload/KSUploadModule2/Config/KSUploadConfigManager.h"
#include "upload/KSUploadModule2/Connection/UploadConnectionV2.h"

using platform::Data;
using platform::StreamEvent;

namespace {
// Bytes 00 00 01 00 give 256.
uint32_t bigEndian32(const uint8_t* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}
void tcpConnLog(int level, const std::string& text) { KSUploadConfigManager::log(level, text); }
}  // namespace

std::shared_ptr<UploadTcpConnection> UploadTcpConnection::create() {
  return std::shared_ptr<UploadTcpConnection>(new UploadTcpConnection());
}

UploadTcpConnection::UploadTcpConnection() { clearReadParams(); }

// Delegates are detached before closing, so no stream event reaches the object being destroyed. No
// notifyDisconnect is sent from here.
UploadTcpConnection::~UploadTcpConnection() {
  if (timer_) timer_->invalidate();
  for (platform::Stream* s : {static_cast<platform::Stream*>(input_.get()), static_cast<platform::Stream*>(output_.get())}) {
    if (s) {
      s->setDelegate({});
      s->close();
    }
  }
}

void UploadTcpConnection::clearReadParams() { received_.clear(); }

void UploadTcpConnection::invalidTimer() {
  if (timer_) {
    timer_->invalidate();
    timer_.reset();
  }
}

void UploadTcpConnection::notify(int32_t oldState, int32_t newState, int32_t code, const std::string& msg) {
  if (delegate) delegate->notifyState(*this, oldState, newState, code, msg);
}

void UploadTcpConnection::Connect(const std::string& host, int32_t portNumber, double timeOutSeconds) {
  // A second Connect while connecting or connected is ignored. retryCnt therefore counts only the
  // attempts that get past this check.
  if (IsConnecting() || IsConnected()) return;
  clearReadParams();
  ++retryCnt;
  invalidTimer();
  // The timer captures only a weak reference; if the connection is gone when it fires, the
  // callback does nothing.
  std::weak_ptr<UploadConnectionV2> weak = weak_from_this();
  timer_ = platform::Timer::scheduledSeconds(timeOutSeconds, false, [weak] {
    if (auto self = std::static_pointer_cast<UploadTcpConnection>(weak.lock())) self->checkConnectTimeout();
  });
  state_ = kUploadConnecting;
  streamFailed_ = false;
  notify(kUploadNotConnected, kUploadConnecting, 0, "");
  ip = host;
  port = portNumber;
  input_.reset();
  output_.reset();
  platform::Stream::createPairWithSocketToHost(host, portNumber, &input_, &output_);
  if (!input_ || !output_) {
    // A host or port the socket layer refuses: reported like a stream error.
    invalidTimer();
    state_ = kUploadNotConnected;
    notify(kUploadConnecting, kUploadNotConnected, 105, "bad host or port");
    return;
  }
  // The connection registers itself as both streams' delegate through shared_from_this, so it must
  // be owned by a shared_ptr, which create() ensures.
  auto self = std::dynamic_pointer_cast<platform::StreamDelegate>(shared_from_this());
  for (platform::Stream* s : {static_cast<platform::Stream*>(output_.get()), static_cast<platform::Stream*>(input_.get())}) {
    s->setDelegate(self);
    s->scheduleInRunLoop(platform::RunLoop::current());
    // The connection's thread waits for its socket itself: replies and space to write wake it
    // directly, without a hop through the shared I/O thread.
    s->serveSocketOnScheduledRunLoop();
    s->open();
  }
}

// Open completion invalidates the timer, so this reports 103 only for an attempt still not
// connected when it fires.
void UploadTcpConnection::checkConnectTimeout() {
  invalidTimer();
  if (!IsConnected()) {
    state_ = kUploadNotConnected;
    notify(kUploadNotConnected, kUploadNotConnected, 103, "TCP连接超时");
  }
}

void UploadTcpConnection::DisConnect() {
  tcpConnLog(2, "@to DisConnect socket");
  // This keeps the object alive through teardown, since DisConnect may be called from a delegate
  // callback that then drops its last reference.
  auto keep = shared_from_this();
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    invalidTimer();
    for (platform::Stream* s : {static_cast<platform::Stream*>(input_.get()), static_cast<platform::Stream*>(output_.get())}) {
      if (s) {
        s->setDelegate({});
        s->close();
      }
    }
    input_.reset();
    output_.reset();
    clearReadParams();
    state_ = kUploadNotConnected;
    sendPacket_.clear();
    sendOffset_ = 0;
    havePending_ = false;
  }
  // The delegate is told outside the lock.
  if (delegate) delegate->notifyDisconnect(*this);
}

Data UploadTcpConnection::httpPack(const Data& data, const std::string& host) {
  char head[kHttpRequestHeadMax];
  const int n = std::snprintf(head, sizeof head,
                              "POST /api HTTP/1.1\r\nUser-Agent: Mozilla/4.0\r\nHost:%s\r\nContent-Length:%d\r\n\r\n",
                              host.c_str(), static_cast<int>(data.size()));
  if (n < 0 || static_cast<size_t>(n) >= sizeof head) return {};
  Data out(head, head + n);
  platform::append(out, data);
  return out;
}

int UploadTcpConnection::send(const Data& data) {
  if (data.empty()) return 0;
  if (protocal == 1) {
    // In HTTP mode the head names the connection's ip as Host. An empty result sends nothing.
    Data wrapped = httpPack(data, ip);
    if (wrapped.empty()) return 0;
    return sendRaw(wrapped);
  }
  return sendRaw(data);
}

int UploadTcpConnection::sendRaw(platform::ByteView data) {
  // send() and sendRaw() return 0 on every path; the outcome arrives through notifySendResult or a
  // -1 state notice.
  if (!output_ || data.empty()) return 0;
  // After a reported failure the write cannot work, even while the output stream has not seen the
  // failure yet (the input stream saw it first): reported at once.
  if (streamFailed_) {
    writeDataError();
    return 0;
  }
  const auto status = output_->streamStatus();
  const bool failed = status == platform::StreamStatus::Error || status == platform::StreamStatus::Closed ||
                      status == platform::StreamStatus::AtEnd;
  // A failed stream never offers space again: write at once so the failure is reported (-1).
  if (!failed && !output_->hasSpaceAvailable()) {
    // A parked buffer gets no notice now; trySend() writes it on the next HasSpaceAvailable.
    sendPacket_.assign(data.begin(), data.end());
    sendOffset_ = 0;
    havePending_ = true;
    return 0;
  }
  // isWriting_ marks the write, so a space-available event delivered during it does not re-enter
  // trySend().
  isWriting_ = true;
  const int64_t n = output_->write(data.data(), data.size());
  isWriting_ = false;
  if (KSUploadConfigManager::logs(3)) tcpConnLog(3, "[RvfConn] send cnt=" + std::to_string(n));
  if (n < 0) {
    tcpConnLog(0, "send data error");
    writeDataError();
  } else if (static_cast<size_t>(n) == data.size()) {
    sendPacket_.clear();
    sendOffset_ = 0;
    havePending_ = false;
    if (delegate) delegate->notifySendResult(*this, 2, n);
  } else {
    tcpConnLog(3, "[RvfConn] last to send size=" + std::to_string(data.size() - static_cast<size_t>(n)));
    sendPacket_.assign(data.begin() + n, data.end());
    sendOffset_ = 0;
    havePending_ = true;
  }
  return 0;
}

void UploadTcpConnection::trySend() {
  // The loop writes while the stream has room. With 400 bytes pending, writing 300 moves
  // sendOffset_ to 300 and reports 1 with 300; writing the last 100 then reports 2 with 100.
  while (havePending_ && output_ && output_->hasSpaceAvailable()) {
    // The unsent part starts at sendOffset_: a large buffer goes out in pieces without moving
    // what remains of it each time.
    const size_t left = sendPacket_.size() - sendOffset_;
    isWriting_ = true;
    const int64_t n = output_->write(sendPacket_.data() + sendOffset_, left);
    isWriting_ = false;
    if (KSUploadConfigManager::logs(3)) {
      tcpConnLog(3, "TrySend send size:" + std::to_string(n) + ", total:" + std::to_string(left));
    }
    if (n < 0) {
      tcpConnLog(0, "try send data error");
      writeDataError();
      return;
    }
    if (static_cast<size_t>(n) == left) {
      sendPacket_.clear();
      sendOffset_ = 0;
      havePending_ = false;
      if (delegate) delegate->notifySendResult(*this, 2, n);
    } else {
      sendOffset_ += static_cast<size_t>(n);
      if (delegate) delegate->notifySendResult(*this, 1, n);
    }
  }
}

void UploadTcpConnection::writeDataError() {
  // The notice always reads Connected to NotConnected with code -1, whatever state_ holds.
  platform::NetError error = output_ ? output_->streamError() : platform::NetError{};
  tcpConnLog(0, "socketError! error string:" + error.message + ", code = " + std::to_string(error.code) +
             ", domain = " + error.domain);
  notify(kUploadConnected, kUploadNotConnected, -1, "write data error");
}

void UploadTcpConnection::stream(platform::Stream& s, StreamEvent event) {
  // This holds the connection across the handlers, whose delegate calls may drop its last
  // reference.
  auto keep = shared_from_this();
  switch (event) {
    case StreamEvent::OpenCompleted:
      tcpConnLog(3, "handleStreamOpenCompleted");
      // Each of the two streams reports its open; only the first report while connecting changes
      // the state and notifies.
      if (IsConnecting()) {
        tcpConnLog(2, "handleStreamOpenCompleted: connected");
        domainIp = getRemoteIPAddress();
        invalidTimer();
        state_ = kUploadConnected;
        notify(kUploadNotConnected, kUploadConnected, 0, "");
      }
      break;
    case StreamEvent::HasBytesAvailable:
      handleBytesAvailable();
      break;
    case StreamEvent::HasSpaceAvailable:
      if (isWriting_) {
        tcpConnLog(3, "handleStreamSpaceAvailable: what the hell???");
      } else {
        trySend();
      }
      break;
    case StreamEvent::ErrorOccurred:
      handleError(s);
      break;
    case StreamEvent::EndEncountered:
      handleEnd(s);
      break;
    default:
      break;
  }
}

void UploadTcpConnection::handleError(platform::Stream& s) {
  const platform::NetError error = s.streamError();
  const int32_t code = error.code;
  // A zero code is ignored. EINTR, EAGAIN and ENOBUFS in the POSIX domain are waited out without
  // any notice.
  if (code == 0) return;
  if (error.domain == platform::NetError::kPosixDomain &&
      (code == platform::NetError::kEINTR || code == platform::NetError::kEAGAIN || code == platform::NetError::kENOBUFS)) {
    tcpConnLog(0, "Continue waiting !");
    return;
  }
  tcpConnLog(0, "handleStreamErrorOccurred! error string : " + error.message + ", code = " + std::to_string(code) +
             ", domain = " + error.domain);
  int32_t mapped = 105;
  switch (error.kind) {
    case platform::NetErrorKind::OutOfMemory: mapped = 107; break;
    case platform::NetErrorKind::HostUnreachable: mapped = 106; break;
    case platform::NetErrorKind::ConnectionReset: mapped = 104; break;
    default: break;
  }
  // With streamFailed_ set, later sendRaw calls fail at once. The notice carries the current
  // state_ as the old state.
  streamFailed_ = true;
  notify(state_, kUploadNotConnected, mapped, error.message.empty() ? error.description() : error.message);
}

void UploadTcpConnection::handleEnd(platform::Stream& s) {
  const platform::NetError error = s.streamError();
  // An end with no error code passes silently.
  if (error.code == 0) return;
  tcpConnLog(0, "handleStreamEndEncountered! error string : " + error.message + ", code = " + std::to_string(error.code));
  streamFailed_ = true;
  notify(state_, kUploadNotConnected, 104, error.message.empty() ? error.description() : error.message);
}

void UploadTcpConnection::handleBytesAvailable() {
  auto keep = shared_from_this();
  uint8_t chunk[64 * 1024];
  while (input_ && input_->hasBytesAvailable()) {
    // While isFinishLoading is set, reading stops and any unread bytes stay in the stream.
    if (isFinishLoading) return;
    // Bytes gather in a growing buffer (one frame and one read at most); whole frames are taken out as they complete.
    const int64_t n = input_->read(chunk, sizeof chunk);
    if (n < 0) {
      // inHead only chooses the log text and message: it tells whether the length field (or, in
      // HTTP mode, the head window) was still incomplete. The code is 101 either way.
      const bool inHead = received_.size() < (protocal == 1 ? kHttpHeadWindow : 4);
      tcpConnLog(0, inHead ? "error reading packet length, len:" + std::to_string(n) : std::string("error reading packet data"));
      clearReadParams();
      notify(kUploadConnected, kUploadNotConnected, 101, inHead ? "read length error" : "read tlv length error");
      return;
    }
    if (n == 0) break;
    received_.insert(received_.end(), chunk, chunk + n);
    if (!deliverFrames()) return;
  }
}

bool UploadTcpConnection::deliverFrames() {
  for (;;) {
    if (isFinishLoading) return false;
    size_t frameStart = 0;
    if (protocal == 1) {
      // "HTTP", a head ending inside the first 150 bytes, then one frame.
      if (received_.size() < 4) return true;
      if (std::memcmp(received_.data(), "HTTP", 4) != 0) {
        tcpConnLog(0, "[RvfConn] [http] data error! len:" + std::to_string(received_.size()));
        clearReadParams();
        return false;
      }
      const size_t window = std::min(received_.size(), kHttpHeadWindow);
      static const char kEnd[] = "\r\n\r\n";
      auto it = std::search(received_.begin(), received_.begin() + static_cast<long>(window), kEnd, kEnd + 4);
      if (it == received_.begin() + static_cast<long>(window)) {
        // Both malformed-head cases clear the buffer and stop without a delegate notice.
        if (received_.size() >= kHttpHeadWindow) {
          tcpConnLog(0, "[RvfConn] [http] data error! len:" + std::to_string(received_.size()));
          clearReadParams();
          return false;
        }
        return true;  // the head may still end inside the window
      }
      frameStart = static_cast<size_t>(it - received_.begin()) + 4;
    }

    if (received_.size() < frameStart + 4) return true;
    const uint32_t length = bigEndian32(received_.data() + frameStart);
    // The length counts its own field: 0x00000010 means 16 bytes in all, 12 of them payload.
    // Values below 4 or above 2048000 fail with 100.
    if (length < 4 || length > kMaxFrameLength) {
      tcpConnLog(0, "Illegal packet size: " + std::to_string(static_cast<int32_t>(length)) + " protocol:" + std::to_string(protocal));
      clearReadParams();
      notify(kUploadConnected, kUploadNotConnected, 100, "illegal packet size");
      return false;
    }
    if (received_.size() < frameStart + length) {
      tcpConnLog(3, "Reading packet data: " + std::to_string(received_.size() - frameStart));
      return true;
    }
    Data frame(received_.begin() + static_cast<long>(frameStart), received_.begin() + static_cast<long>(frameStart + length));
    // The erase removes the HTTP head as well, so in HTTP mode every following frame must come
    // behind its own "HTTP" head.
    received_.erase(received_.begin(), received_.begin() + static_cast<long>(frameStart + length));
    if (delegate) delegate->notifyData(*this, frame);
    // DisConnect from inside notifyData resets input_, which ends the loop.
    if (!input_) return false;  // the delegate disconnected
  }
}

std::string UploadTcpConnection::getRemoteIPAddress() const {
  // The peer address is used only while the input stream is open, reading or writing; otherwise
  // the stored ip is returned.
  if (input_) {
    auto status = input_->streamStatus();
    if (status == platform::StreamStatus::Open || status == platform::StreamStatus::Reading ||
        status == platform::StreamStatus::Writing) {
      std::string peer = input_->peerAddress();
      if (!peer.empty()) return peer;
    }
  }
  return ip;
}

// A missing stream reports status 0.
int UploadTcpConnection::inputStreamStatus() const { return input_ ? static_cast<int>(input_->streamStatus()) : 0; }
int UploadTcpConnection::outputStreamStatus() const { return output_ ? static_cast<int>(output_->streamStatus()) : 0; }

void UploadTcpConnection::streamInfo() {
  tcpConnLog(2, "tcp input status:" + std::to_string(inputStreamStatus()) +
             " error:" + (input_ ? input_->streamError().description() : std::string()));
  tcpConnLog(2, "tcp output status:" + std::to_string(outputStreamStatus()) +
             " error:" + (output_ ? output_->streamError().description() : std::string()));
}

