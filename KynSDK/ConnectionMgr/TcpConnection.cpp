/*
 * Runs the first-generation TCP transport. Connect arms a one-shot connect timer and a repeating
 * keep-alive timer, then opens a stream pair whose events arrive in stream(). send queues
 * WritePackets that TrySend drains into the output stream one at a time. The reader alternates
 * between a head step (plain or HTTP) and a body step, handing each whole packet to the connection
 * manager delegate. The write queue and the partly written packet sit under lock_, the idle timer
 * under publicLock_; both are recursive because reportQueue re-locks lock_ while DisConnect and
 * sendTimeout already hold it.
 */
#include "KynSDK/ConnectionMgr/TcpConnection.h"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <cstring>

#include "KynSDK/Common/KynCommon.h"
#include "KynSDK/Configuration/CommonParameter.h"
#include "KynSDK/Configuration/DataStore.h"
#include "KynSDK/Configuration/IpInfoMgr.h"
#include "KynSDK/Connection/KynAdditions.h"
#include "KynSDK/ConnectionMgr/KynBoundRequest.h"
#include "KynSDK/ConnectionMgr/WritePacket.h"
#include "KynSDK/KSLogger/KynLogger.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Timer.h"
#include "platform/net/InputStream.h"
#include "platform/net/OutputStream.h"

namespace {

// readPlainHead compares these four bytes with the start of every plain head before reading its
// length.
constexpr uint8_t kTcpConnectionMagic[4] = {'k', 'y', 'n', 0};
// These are fallbacks, in seconds, used when the common parameters are missing or give a value
// below 1.
constexpr int32_t kDefaultKeepAliveInterval = 180;
constexpr int32_t kDefaultSendTimeout = 20;

// The reachability notifications handled by any first-generation TCP transport so far.
std::atomic<int32_t> gReachabilityCount{0};

// These error kinds mean the stream may still recover, so stream() keeps waiting instead of
// reporting a failure.
bool tcpConnectionIsTransient(platform::NetErrorKind kind) {
  return kind == platform::NetErrorKind::Interrupted || kind == platform::NetErrorKind::WouldBlock ||
         kind == platform::NetErrorKind::NoBufferSpace;
}

double now() {
  return platform::Clock::timeIntervalSinceReferenceDate();
}

}  // namespace

// The observer is registered here and not in the constructor, because a weak pointer to the object
// exists only once a shared_ptr owns it. The callback holds only that weak pointer, so the
// notification center never keeps the connection alive.
std::shared_ptr<TcpConnection__> TcpConnection__::create() {
  auto connection = std::make_shared<TcpConnection__>();
  std::weak_ptr<TcpConnection__> weak = connection;
  connection->reachabilityObserver_ = platform::NotificationCenter::defaultCenter().addObserverForName(
      kReachabilityChangedNotification, platform::Value(), [weak](const platform::Notification& notification) {
        if (auto self = weak.lock()) self->reachabilityChanged(notification);
      });
  return connection;
}

// packetBuf_ is sized for the largest allowed packet, so the readers never grow it. The heartbeat
// setting becomes the keep-alive interval: 30 stays 30, while 0 or a missing parameter gives 180.
TcpConnection__::TcpConnection__() : packetBuf_(kMaxPacketLength, 0) {
  protocal_ = kProtocolTcp;
  auto parameters = DataStore::sharedInstance()->commonParm();
  int32_t interval = parameters ? parameters->heartbeatTime() : 0;
  keepAliveInterval_ = interval >= 1 ? interval : kDefaultKeepAliveInterval;
  clearReadParams();
}

TcpConnection__::~TcpConnection__() {
  // The observer goes first, so no reachability callback can run while the rest is torn down.
  // Every queued packet's timer is invalidated before the queue is emptied.
  reachabilityObserver_.reset();
  cancelConnectTimer();
  cancelIdleTimer();
  connectionMgrDelegate_.reset();
  configMgrDelegate_.reset();
  releaseStream(input_);
  releaseStream(output_);
  input_.reset();
  output_.reset();
  std::lock_guard lock(lock_);
  for (auto& packet : writeQueue_) packet->invalidTimer();
  writeQueue_.clear();
}

// ---- delegates ----

void TcpConnection__::clearDelegate() {
  connectionMgrDelegate_.reset();
  configMgrDelegate_.reset();
}

// State changes and send results go only to the connection manager delegate; the config delegate
// hears keep-alive ticks alone.
void TcpConnection__::notifyState(int32_t oldState, int32_t newState, int32_t errCode) {
  if (auto d = connectionMgrDelegate()) d->NotifyOldState(*this, oldState, newState, errCode);
}

void TcpConnection__::notifySendResult(int32_t state, int32_t length, int32_t tag) {
  if (auto d = connectionMgrDelegate()) d->NotifySendResultState(*this, state, length, tag);
}

int32_t TcpConnection__::netType() const {
  if (!reachability_) return 0;
  switch (reachability_->currentReachabilityStatus()) {
    case platform::Reachability::Status::ReachableViaWiFi:
      return 2;
    case platform::Reachability::Status::ReachableViaWWAN:
      return 1;
    default:
      return 0;
  }
}

int32_t TcpConnection__::requestCount() const {
  std::lock_guard lock(lock_);
  return static_cast<int32_t>(writeQueue_.size());
}

// ---- connecting ----

void TcpConnection__::Connect(const char* host, int32_t port, double timeOut) {
  // A second Connect while connecting or connected is only logged; it neither restarts the timers
  // nor reopens the streams.
  if (IsConnecting()) {
    KYN_LOG(2, "current Connection status IsConnecting");
    return;
  }
  if (IsConnected()) {
    KYN_LOG(2, "current Connection status IsConnected");
    return;
  }
  std::string hostText = host ? host : "";
  // Each attempt that passes the guards counts, and nothing in this file resets the count.
  ++retryCnt_;
  handshaked_ = false;
  apnOnConnect_ = IpInfoMgr::getApn();
  KYN_LOG(2, "Connecting to {}:{}", hostText, port);

  // Both timers capture a weak pointer, so a pending timer neither keeps the connection alive nor
  // calls into a destroyed one.
  std::weak_ptr<KynConnection> weak = weak_from_this();
  cancelConnectTimer();
  connectTimer_ = platform::Timer::scheduledSeconds(timeOut, false, [weak] {
    if (auto self = std::static_pointer_cast<TcpConnection__>(weak.lock())) self->check_connect_timeout();
  });
  {
    std::lock_guard lock(publicLock_);
    if (idleTimer_) idleTimer_->invalidate();
    // The idle timer repeats every keepAliveInterval_ seconds; at 180 that is a detectIdle call
    // every three minutes, which acts only while connected.
    idleTimer_ = platform::Timer::scheduledSeconds(keepAliveInterval_, true, [weak] {
      if (auto self = std::static_pointer_cast<TcpConnection__>(weak.lock())) self->detectIdle();
    });
  }
  networkState_ = kStateConnecting;
  notifyState(kStateDisconnected, kStateConnecting, 0);
  // The owner may call DisConnect inside the notification; the state is then no longer 1 and no
  // streams are opened.
  if (!IsConnecting()) return;  // the owner gave up inside the notification

  address_ = hostText;
  port_ = static_cast<uint16_t>(port);
  connectStartTime_ = now();
  std::shared_ptr<platform::InputStream> in;
  std::shared_ptr<platform::OutputStream> out;
  // The streams come back through out-parameters and either may be null. Only the ones present are
  // opened, output first.
  KynAdditions::getStreamsToHostNamed(address_, port, &in, &out);
  output_ = out;
  if (output_) openStream(output_);
  input_ = in;
  if (input_) openStream(input_);
}

void TcpConnection__::openStream(const std::shared_ptr<platform::Stream>& stream) {
  KynAdditions::openStream(stream, std::static_pointer_cast<TcpConnection__>(shared_from_this()));
}

void TcpConnection__::releaseStream(const std::shared_ptr<platform::Stream>& stream) {
  KynAdditions::releaseStream(stream);
}

void TcpConnection__::cancelConnectTimer() {
  if (connectTimer_) {
    connectTimer_->invalidate();
    connectTimer_.reset();
  }
}

void TcpConnection__::cancelIdleTimer() {
  std::lock_guard lock(publicLock_);
  if (idleTimer_) {
    idleTimer_->invalidate();
    idleTimer_.reset();
  }
}

// If OpenCompleted came first, the timer was already cancelled and this never runs. Otherwise the
// state falls back to 0 and error 103 is reported with old state 0.
void TcpConnection__::check_connect_timeout() {
  cancelConnectTimer();
  if (IsConnected()) return;
  networkState_ = kStateDisconnected;
  notifyState(kStateDisconnected, kStateDisconnected, kErrorConnectTimeout);
}

void TcpConnection__::detectIdle() {
  if (!IsConnected()) return;
  // The reference keeps the object alive if a delegate drops its last reference during the
  // callback.
  auto self = shared_from_this();
  if (auto d = connectionMgrDelegate()) d->NotifyKeepAlive(*this);
  if (auto d = configMgrDelegate()) d->NotifyKeepAlive(*this);
}

void TcpConnection__::DisConnect() {
  // A connection already at state 0 with both streams gone returns at once, so a repeated
  // DisConnect neither cancels nor notifies again.
  if (IsDisConnected() && !input_ && !output_) return;
  auto self = shared_from_this();
  KYN_LOG(3, "@to DisConnect socket : {}:{}", address_, port_);
  {
    std::lock_guard lock(lock_);
    cancelConnectTimer();
    cancelIdleTimer();
    // The streams are moved out, so the members are already null when the streams are released.
    auto in = std::move(input_);
    auto out = std::move(output_);
    input_.reset();
    output_.reset();
    releaseStream(in);
    releaseStream(out);
    KYN_LOG(0, "Unsent packet count = {}", writeQueue_.size());
    // Every queued packet that was never written is reported as failed (3) with length 0 and its
    // tag.
    reportQueue(kSendResultFailed);
    clearReadParams();
    networkState_ = kStateDisconnected;
    sendPacket_.clear();
    sendOffset_ = 0;
    handshaked_ = false;
  }
  // The bound requests are moved out and then cancelled. The handshake sequence is reset, so the
  // next connection starts without them.
  if (auto request = std::move(handshakeRequest_)) request->cancelRequest();
  handshakeRequest_.reset();
  handshakeSeqNo_ = 0;
  if (auto request = std::move(heartBeatRequest_)) request->cancelRequest();
  heartBeatRequest_.reset();
  if (auto d = connectionMgrDelegate()) d->NotifyDisconnect();
}

// ---- stream events ----

void TcpConnection__::stream(platform::Stream& stream, platform::StreamEvent event) {
  auto self = shared_from_this();
  switch (event) {
    // OpenCompleted arrives once for each of the two streams. The IsConnecting guard lets only the
    // first one move the state to 2 and report (1, 2, 0).
    case platform::StreamEvent::OpenCompleted:
      if (!IsConnecting()) return;
      KYN_LOG(3, "handleStreamOpenCompleted: connected");
      cancelConnectTimer();
      networkState_ = kStateConnected;
      connectedTime_ = now();
      notifyState(kStateConnecting, kStateConnected, 0);
      break;
    case platform::StreamEvent::HasBytesAvailable:
      handleStreamBytesAvailable();
      break;
    case platform::StreamEvent::HasSpaceAvailable:
      // isWriting_ is true only around the write call in TrySend. A space event arriving then is
      // logged and ignored instead of starting a nested TrySend.
      if (isWriting_) {
        KYN_LOG(2, "handleStreamSpaceAvailable: what the hell???");
      } else {
        TrySend();
      }
      break;
    case platform::StreamEvent::ErrorOccurred: {
      platform::NetError error = stream.streamError();
      KYN_LOG(3, "handleStreamErrorOccurred! error string : {}, code = {}, domain = {}", error.message, error.code,
              error.domain);
      // An error event that carries no error is ignored.
      if (!error) return;
      if (tcpConnectionIsTransient(error.kind)) {
        TWYN_LOG_DEBUG("Continue waiting !");
        return;
      }
      // Unrecoverable errors map to 106 for host unreachable, 104 for connection reset and 105
      // otherwise. networkState_ is left unchanged; the owner answers with DisConnect.
      int32_t code = kErrorStream;
      if (error.kind == platform::NetErrorKind::HostUnreachable) {
        code = kErrorHostUnreachable;
      } else if (error.kind == platform::NetErrorKind::ConnectionReset) {
        code = kErrorConnectionReset;
      }
      notifyState(networkState_, kStateDisconnected, code);
      break;
    }
    case platform::StreamEvent::EndEncountered: {
      platform::NetError error = stream.streamError();
      KYN_LOG(3, "handleStreamEndEncountered! error string : {}, code = {}", error.message, error.code);
      // End of stream is reported as 104 when the stream's error is a reset, and as 105 in every
      // other case.
      int32_t code = error.kind == platform::NetErrorKind::ConnectionReset ? kErrorConnectionReset : kErrorStream;
      notifyState(networkState_, kStateDisconnected, code);
      break;
    }
    default:
      break;
  }
}

// ---- writing ----

platform::Data TcpConnection__::httpPack(const platform::Data& packet, const std::string& host) {
  // For a 20-byte packet and host "a", the head ends "Host:a\r\nContent-Length:20\r\n\r\n" and the
  // 20 bytes follow. There is no space after either colon.
  std::string head = fmt::format(
      "POST /api HTTP/1.1\r\nUser-Agent: Mozilla/4.0\r\nHost:{}\r\nContent-Length:{}\r\n\r\n", host, packet.size());
  platform::Data bytes = platform::dataFromString(head);
  platform::append(bytes, packet);
  return bytes;
}

std::optional<platform::Data> TcpConnection__::httpUnpack(const platform::Data& data) {
  if (data.empty()) return std::nullopt;
  int32_t bodyLength = 0;
  int32_t totalLength = 0;
  // A non-zero answer from httpGetLen means no usable lengths. The body is the last bodyLength
  // bytes of the first totalLength: total 120 with body 20 gives bytes 100 to 119, and anything
  // past 120 is ignored.
  if (httpGetLen(data.data(), data.size(), &bodyLength, &totalLength) != 0) return std::nullopt;
  if (bodyLength < 0 || totalLength < bodyLength || static_cast<size_t>(totalLength) > data.size()) {
    return std::nullopt;
  }
  auto begin = data.begin() + (totalLength - bodyLength);
  return platform::Data(begin, begin + bodyLength);
}

int32_t TcpConnection__::send(platform::Data data, int32_t tag) {
  if (data.empty()) {
    KYN_LOG(0, "Try to send 0 bytes data.");
    return -1;
  }
  // In HTTP mode the packet is wrapped with address_ as the Host, so the queued bytes and the
  // write counts include the HTTP head.
  if (protocal_ == kProtocolHttp) data = httpPack(data, address_);
  auto parameters = DataStore::sharedInstance()->commonParm();
  // A send timeout of 0 or a missing parameter gives each packet 20 seconds.
  int32_t timeout = parameters ? parameters->sendTimeout() : 0;
  if (timeout < 1) timeout = kDefaultSendTimeout;
  {
    std::lock_guard lock(lock_);
    auto self = std::static_pointer_cast<TcpConnection__>(shared_from_this());
    writeQueue_.push_back(WritePacket::create(std::move(data), timeout, self, tag));
  }
  // Writing starts at once only when the output stream already has space; otherwise the next
  // HasSpaceAvailable event calls TrySend.
  if (output_ && output_->hasSpaceAvailable()) TrySend();
  return 0;
}

// Answers a copy of the part of the current packet not yet written, or empty data when nothing is
// pending.
platform::Data TcpConnection__::sendPacket() const {
  std::lock_guard lock(lock_);
  if (sendOffset_ >= sendPacket_.size()) return {};
  return platform::Data(sendPacket_.begin() + static_cast<std::ptrdiff_t>(sendOffset_), sendPacket_.end());
}

// Writes one packet at a time while the stream has space. A packet's timer is invalidated as it
// leaves the queue, so only packets still queued can time out. An empty buffer is skipped.
void TcpConnection__::TrySend() {
  auto self = shared_from_this();
  while (output_ && output_->hasSpaceAvailable()) {
    std::unique_lock lock(lock_);
    if (sendPacket_.empty()) {
      if (writeQueue_.empty()) return;
      auto packet = std::move(writeQueue_.front());
      writeQueue_.pop_front();
      packet->invalidTimer();
      tag_ = packet->tag();
      sendPacket_ = packet->takeBuffer();
      sendOffset_ = 0;
      if (sendPacket_.empty()) continue;
    }
    size_t remaining = sendPacket_.size() - sendOffset_;
    isWriting_ = true;
    int64_t written = output_->write(sendPacket_.data() + sendOffset_, remaining);
    isWriting_ = false;
    // The lock is released before socketError, so the delegate is told about the failure without
    // lock_ held.
    if (written < 0) {
      KYN_LOG(0, "try send data error");
      lock.unlock();
      socketError();
      return;
    }
    // A 100-byte packet written as 60 and then 40 bytes first advances sendOffset_ to 60; the
    // second write equals the remainder and reports the packet as sent with its saved tag.
    if (static_cast<size_t>(written) == remaining) {
      KYN_LOG(3, "send complete : seqNo = {}, (to {}:{}) size is {}", tag_, address_, port_, written);
      int32_t tag = tag_;
      sendPacket_.clear();
      sendOffset_ = 0;
      tag_ = 0;
      notifySendResult(kSendResultSent, static_cast<int32_t>(written), tag);
    } else if (written > 0) {
      sendOffset_ += static_cast<size_t>(written);
    } else {
      // When nothing was written, the loop stops and waits for the next space event.
      return;
    }
  }
}

void TcpConnection__::socketError() {
  KYN_LOG(0, "socketError");
  cancelIdleTimer();
  notifyState(kStateConnected, kStateDisconnected, kErrorWrite);
}

// The queue is swapped out under the lock, every timer is invalidated, and then each packet is
// reported in queue order with length 0. Packets that a delegate sends during these reports land
// in the fresh queue and are not reported here.
void TcpConnection__::reportQueue(int32_t state) {
  std::deque<std::shared_ptr<WritePacket>> packets;
  {
    std::lock_guard lock(lock_);
    packets.swap(writeQueue_);
  }
  for (auto& packet : packets) packet->invalidTimer();
  for (auto& packet : packets) notifySendResult(state, 0, packet->tag());
}

// Every queued packet is reported as timed out (4), not only the one whose timer fired. The packet
// already being written is outside the queue and carries on.
void TcpConnection__::sendTimeout() {
  auto self = shared_from_this();
  KYN_LOG(0, "Unsent packet count = {}", requestCount());
  std::lock_guard lock(lock_);
  reportQueue(kSendResultTimedOut);
}

// ---- reading ----

void TcpConnection__::handleStreamBytesAvailable() {
  // readingPacketLen_ chooses the head step or the body step. The loop ends when a step answers
  // false or the stream has no bytes left.
  while (input_ && input_->hasBytesAvailable()) {
    bool goOn;
    if (readingPacketLen_) {
      goOn = protocal_ == kProtocolHttp ? readHttpHead() : readPlainHead();
    } else {
      goOn = readBody();
    }
    if (!goOn) return;
  }
}

bool TcpConnection__::readPlainHead() {
  // A head can arrive in pieces: after 5 of 8 bytes, lenHaveRead_ is 5 and the next event asks for
  // the missing 3.
  int32_t missing = kPacketHeadLength - lenHaveRead_;
  int64_t n = input_->read(packetLenBuf_ + lenHaveRead_, static_cast<size_t>(missing));
  if (n < 0) {
    KYN_LOG(0, "error reading packet length, errno: {}", input_->streamError().code);
    clearReadParams();
    notifyState(kStateConnected, kStateDisconnected, kErrorRead);
    return false;
  }
  if (n < missing) {
    lenHaveRead_ += static_cast<int32_t>(n);
    KYN_LOG(2, "Reading packet len: {}", lenHaveRead_);
    return false;
  }
  // A head with the wrong magic is discarded without any report, and the next 8 bytes are read as
  // a new head.
  if (std::memcmp(packetLenBuf_, kTcpConnectionMagic, sizeof kTcpConnectionMagic) != 0) {
    clearReadParams();  // dropped silently; what follows is read as a new head
    return true;
  }
  // The length counts the head as well. For a total of 20, the head is copied into packetBuf_,
  // lenHaveRead_ becomes 8 and lenToRead_ 20, so readBody reads 12 more bytes and the delivered
  // packet includes the head.
  uint32_t total = getUint32BE(packetLenBuf_ + 4);
  if (total < kPacketHeadLength || total > kMaxPacketLength) {
    KYN_LOG(0, "Illegal packet size: {}", total);
    clearReadParams();
    notifyState(kStateConnected, kStateDisconnected, kErrorIllegalSize);
    return false;
  }
  std::memset(packetBuf_.data(), 0, kPacketHeadLength);
  std::memcpy(packetBuf_.data(), packetLenBuf_, kPacketHeadLength);
  lenHaveRead_ = kPacketHeadLength;
  lenToRead_ = static_cast<int32_t>(total);
  readingPacketLen_ = false;
  if (total == kPacketHeadLength) packetComplete();  // nothing follows the head
  return true;
}

bool TcpConnection__::readHttpHead() {
  size_t have = static_cast<size_t>(lenHaveRead_);
  // Up to 150 bytes are read, which can take in bytes past the HTTP head.
  int64_t n = input_->read(packetLenBuf2_ + have, kHttpHeadBufferLength - have);
  if (n < 0) {
    KYN_LOG(0, "error reading packet length, errno: {}", input_->streamError().code);
    clearReadParams();
    notifyState(kStateConnected, kStateDisconnected, kErrorRead);
    return false;
  }
  if (n == 0) return false;
  have += static_cast<size_t>(n);
  lenHaveRead_ = static_cast<int32_t>(have);
  // Once 4 bytes are in, a buffer that does not start with "HTTP" is dropped and reading starts
  // over.
  if (have >= 4 && std::memcmp(packetLenBuf2_, "HTTP", 4) != 0) {
    clearReadParams();
    return true;
  }
  static constexpr uint8_t kBlankLine[4] = {'\r', '\n', '\r', '\n'};
  const uint8_t* begin = packetLenBuf2_;
  const uint8_t* end = begin + have;
  const uint8_t* found = std::search(begin, end, kBlankLine, kBlankLine + 4);
  const bool full = have == kHttpHeadBufferLength;
  if (found == end) {
    if (full) clearReadParams();  // no head end within the first 150 bytes: dropped
    return true;
  }
  size_t headEnd = static_cast<size_t>(found - begin) + 4;
  if (have < headEnd + 4) {
    if (full) clearReadParams();  // no length after the head within the first 150 bytes: dropped
    return true;
  }
  // The 4-byte big-endian length follows the blank line and counts itself. If the blank line ends
  // at 60 and 150 bytes are held, the 90 bytes from the length field onward are copied; a length
  // of 300 leaves 210 for readBody.
  uint32_t length = getUint32BE(packetLenBuf2_ + headEnd);
  if (length < kPacketHeadLength || length > kMaxPacketLength) {
    KYN_LOG(0, "Illegal packet size: {}", length);
    clearReadParams();
    notifyState(kStateConnected, kStateDisconnected, kErrorIllegalSize);
    return false;
  }
  size_t already = have - headEnd;
  // More bytes after the head than the stated length is reported as an illegal size (100).
  if (already > length) {
    KYN_LOG(0, "error realDatalen is too big");
    clearReadParams();
    notifyState(kStateConnected, kStateDisconnected, kErrorIllegalSize);
    return false;
  }
  std::memcpy(packetBuf_.data(), packetLenBuf2_ + headEnd, already);
  lenHaveRead_ = static_cast<int32_t>(already);
  lenToRead_ = static_cast<int32_t>(length);
  readingPacketLen_ = false;
  if (already == length) packetComplete();
  return true;
}

bool TcpConnection__::readBody() {
  // Only the missing part is requested, so the next packet's bytes stay in the stream for the next
  // head step.
  int32_t missing = lenToRead_ - lenHaveRead_;
  int64_t n = input_->read(packetBuf_.data() + lenHaveRead_, static_cast<size_t>(missing));
  if (n < 0) {
    KYN_LOG(0, "error reading packet data");
    clearReadParams();
    notifyState(kStateConnected, kStateDisconnected, kErrorRead);
    return false;
  }
  lenHaveRead_ += static_cast<int32_t>(n);
  if (n < missing) {
    TWYN_LOG_DEBUG("haveRead = {}", lenHaveRead_);
    TWYN_LOG_DEBUG("Reading packet data: {}", n);
    // After a partial read the loop continues only if some bytes came; a read of 0 stops it.
    return n > 0;
  }
  packetComplete();
  return true;
}

void TcpConnection__::packetComplete() {
  KYN_LOG(2, "Read packet completed: {}", lenToRead_);
  // The packet is copied out and the read state reset before the delegate runs, so anything the
  // delegate triggers starts from a clean head state.
  platform::Data packet(packetBuf_.begin(), packetBuf_.begin() + lenToRead_);
  clearReadParams();
  if (auto d = connectionMgrDelegate()) d->NotifyData(*this, packet);
}

void TcpConnection__::clearReadParams() {
  readingPacketLen_ = true;
  std::memset(packetLenBuf_, 0, sizeof packetLenBuf_);
  std::memset(packetLenBuf2_, 0, sizeof packetLenBuf2_);
  // The head size depends on the current protocal_: 150 bytes of buffer in HTTP mode, 8 bytes in
  // plain mode.
  lenToRead_ = protocal_ == kProtocolHttp ? static_cast<int32_t>(kHttpHeadBufferLength)
                                          : static_cast<int32_t>(kPacketHeadLength);
  lenHaveRead_ = 0;
}

// ---- reachability ----

void TcpConnection__::reachabilityChanged(const platform::Notification& notification) {
  // Only the connection's own watcher counts.
  if (!reachability_ || notification.object.object() != reachability_) return;
  // Every status logs the global count, which is shared by all TCP transports and grows by one per
  // notification.
  auto self = shared_from_this();
  auto d = connectionMgrDelegate();
  // Each status reaches the delegate as a fixed pair of values: Wi-Fi (1, 3), mobile network (1,
  // 2) and not reachable (-2, 1).
  switch (reachability_->currentReachabilityStatus()) {
    case platform::Reachability::Status::ReachableViaWiFi:
      KYN_LOG(2, "@reach:Reachable WiFi, count:{}", ++gReachabilityCount);
      if (d) d->NotifyApnState(*this, 1, 3);
      break;
    case platform::Reachability::Status::ReachableViaWWAN:
      KYN_LOG(2, "@reach:Reachable WWAN, count:{}", ++gReachabilityCount);
      if (d) d->NotifyApnState(*this, 1, 2);
      break;
    case platform::Reachability::Status::NotReachable:
      KYN_LOG(2, "@reach:Access Not Available, count:{}", ++gReachabilityCount);
      if (d) d->NotifyApnState(*this, -2, 1);
      break;
  }
}
