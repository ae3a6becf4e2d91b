/*
 * Drives one TCP connection through its states. connect opens a stream pair on the calling
 * thread's loop and starts a time-out timer, and the stream events then move the state and feed
 * the reader and the writer. The writer takes packets one at a time from a mutex-guarded queue and
 * keeps the unwritten rest in sendPacket_/sendOffset_ across space events. The reader is a
 * four-step machine (packet head, packet body, unit head, unit body) whose partial reads persist
 * between events in packetLenBuf_, packetBuf_ and tlvHelper_. Any callback to the owner can
 * disconnect the connection, so each step re-checks the state afterwards.
 */
#include "KynSDK/Connection/KynTcpConnection.h"

#include <algorithm>
#include <cstring>

#include "KynSDK/Common/KynCommon.h"
#include "KynSDK/Connection/KynAdditions.h"
#include "KynSDK/Connection/KynWritePacket.h"
#include "KynSDK/Connection/StreamPeerAddress.h"
#include "KynSDK/KSLogger/KynLogger.h"
#include "KynSDK/Protocol/KynData.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Timer.h"
#include "platform/net/InputStream.h"
#include "platform/net/OutputStream.h"

namespace {

// Compared with the first four head bytes in recvPacketCommLen, and searched for byte by byte in
// resyncOnMagic.
constexpr uint8_t kMagic[4] = {'k', 'y', 'n', 0};

bool isTransient(platform::NetErrorKind kind) {
  // Interrupted call (4), try again (35), no buffer space (55): the connection waits on.
  return kind == platform::NetErrorKind::Interrupted || kind == platform::NetErrorKind::WouldBlock ||
         kind == platform::NetErrorKind::NoBufferSpace;
}

}  // namespace

std::shared_ptr<KynTcpConnection> KynTcpConnection::create() {
  return std::make_shared<KynTcpConnection>();
}

// packetBuf_ is sized once for the largest legal packet, so a body read never grows it;
// clearReadParams then puts the reader at the packet head.
KynTcpConnection::KynTcpConnection() : packetBuf_(kMaxPacketLength, 0) {
  clearReadParams();
}

// The delegate is cleared before disconnectNow(false), so the owner hears nothing about the
// teardown of a connection being destroyed.
KynTcpConnection::~KynTcpConnection() {
  cancelConnectTimer();
  clearDelegate();
  disconnectNow(false);
  KYN_LOG(2, "KynTcpConnection (self:{}) dealloc", static_cast<const void*>(this));
}

// ---- connecting ----

void KynTcpConnection::connect(const std::string& ip, int32_t port, int32_t timeoutSeconds) {
  // A second connect while one is under way or up is ignored; only a disconnected connection
  // starts a new one.
  if (IsConnecting()) {
    KYN_LOG(2, "current Connection status IsConnecting");
    return;
  }
  if (IsConnected()) {
    KYN_LOG(2, "current Connection status IsConnected");
    return;
  }
  KYN_LOG(2, "Connecting to {}:{}", ip, port);
  // The streams are scheduled on this thread's loop: it does all the writing from now on.
  bindToCurrentLoop();
  cancelConnectTimer();
  std::weak_ptr<KynConnectionV2> weak = weak_from_this();
  // The timer holds only a weak reference, so it does nothing if it fires after the connection is
  // gone; it is one-shot and is cancelled when a stream opens.
  connectTimer_ = platform::Timer::scheduledSeconds(timeoutSeconds, false, [weak] {
    if (auto self = std::static_pointer_cast<KynTcpConnection>(weak.lock())) self->check_connect_timeout();
  });
  // The state is set before the notification, so the owner sees IsConnecting() from inside it.
  networkState_ = kStateConnecting;
  notifyState(kStateDisconnected, kStateConnecting, 0, std::nullopt);
  if (!IsConnecting()) return;  // the owner gave up inside the notification

  ip_ = ip;
  port_ = port;
  std::shared_ptr<platform::InputStream> in;
  std::shared_ptr<platform::OutputStream> out;
  KynAdditions::getStreamsToHostNamed(ip_, port_, &in, &out);
  // Without streams (no address, bad port) the connect time-out reports the failure.
  output_ = out;
  if (output_) openStream(output_);
  input_ = in;
  if (input_) openStream(input_);
}

void KynTcpConnection::openStream(const std::shared_ptr<platform::Stream>& stream) {
  KynAdditions::openStream(stream, std::static_pointer_cast<KynTcpConnection>(shared_from_this()));
}

void KynTcpConnection::releaseStream(const std::shared_ptr<platform::Stream>& stream) {
  // The status is read before the release, so the log shows the state the stream was in.
  auto status = stream ? static_cast<int>(stream->streamStatus()) : 0;
  if (!KynAdditions::releaseStream(stream))
    KYN_LOG(2, "stream({}) status:{}", static_cast<const void*>(stream.get()), status);
}

void KynTcpConnection::releaseStreams() {
  // input_ and output_ are empty before either stream is released, so code that runs during a
  // release sees no streams.
  auto in = std::move(input_);
  auto out = std::move(output_);
  input_.reset();
  output_.reset();
  releaseStream(in);
  releaseStream(out);
}

void KynTcpConnection::cancelConnectTimer() {
  if (connectTimer_) {
    connectTimer_->invalidate();
    connectTimer_.reset();
  }
}

// Also reached when connect got no streams: the state is still Connecting, so the owner hears
// kErrorConnectTimeout after timeoutSeconds.
void KynTcpConnection::check_connect_timeout() {
  cancelConnectTimer();
  if (IsConnected()) return;
  networkState_ = kStateDisconnected;
  notifyState(kStateDisconnected, kStateDisconnected, kErrorConnectTimeout, "连接检查超时");
}

void KynTcpConnection::DisConnect() {
  // Returns only when the connection is disconnected and both streams are gone; a disconnected
  // state with streams left still tears them down.
  if (IsDisConnected() && !input_ && !output_) return;
  KYN_LOG(3, "@to DisConnect socket : {}:{}", ip_, port_);
  disconnectNow(true);
}

void KynTcpConnection::disconnectNow(bool notifyDelegate) {
  // The base class is told first. The timer, streams, reader and writer are then reset, and only
  // after that does the delegate hear NotifyDisconnect, so it sees a fully reset connection.
  if (notifyDelegate) KynConnectionV2::DisConnect();
  cancelConnectTimer();
  releaseStreams();
  clearReadParams();
  networkState_ = kStateDisconnected;
  // A packet half written is dropped without a report.
  sendPacket_.clear();
  sendOffset_ = 0;
  tag_ = 0;
  if (notifyDelegate) {
    if (auto d = delegate()) d->NotifyDisconnect();
  }
}

std::string KynTcpConnection::getRemoteIPAddress() {
  auto peer = StreamPeerAddress::read(input_);
  switch (peer.failure) {
    case StreamPeerAddress::Failure::None:
      KYN_LOG(2, "getPeerIPAddress:{}", peer.address);
      return peer.address;
    case StreamPeerAddress::Failure::NoStream:
      KYN_LOG(0, "input stream is nil!");
      break;
    case StreamPeerAddress::Failure::NotOpen:
      KYN_LOG(0, "input stream stats:{}!", peer.status);
      break;
    case StreamPeerAddress::Failure::NoNativeData:
      KYN_LOG(0, "input stream get native data error!");
      break;
    case StreamPeerAddress::Failure::NoNativeHandle:
      KYN_LOG(0, "input stream get native handle error!");
      break;
  }
  return ip_;
}

// ---- stream events ----

void KynTcpConnection::handleStreamOpenCompleted() {
  // The first of the two streams to open completes the connect.
  if (!IsConnecting()) return;
  KYN_LOG(3, "handleStreamOpenCompleted: connected");
  cancelConnectTimer();
  networkState_ = kStateConnected;
  notifyState(kStateConnecting, kStateConnected, 0, std::nullopt);
}

void KynTcpConnection::handleStreamSpaceAvailable() {
  // isWriting_ is true only inside output_->write; a space event raised from within that write is
  // skipped, so TrySend never runs inside itself.
  if (isWriting_) {
    KYN_LOG(2, "handleStreamSpaceAvailable: what the hell???");
    return;
  }
  TrySend();
}

void KynTcpConnection::handleStreamErrorOccurred(platform::Stream& stream) {
  platform::NetError error = stream.streamError();
  KYN_LOG(0, "handleStreamErrorOccurred! error string : {}, code = {}, domain = {}", error.message, error.code,
          error.domain);
  // An event whose error converts to false is ignored.
  if (!error) return;
  if (isTransient(error.kind)) {
    KYN_LOG(2, "Continue waiting !");
    return;
  }
  // Non-transient errors map to a code: a reset and an unreachable host get their own, and
  // everything else gets kErrorStream. networkState_ itself is not changed here.
  int32_t code = kErrorStream;
  if (error.kind == platform::NetErrorKind::ConnectionReset) {
    code = kErrorConnectionReset;
  } else if (error.kind == platform::NetErrorKind::HostUnreachable) {
    code = kErrorHostUnreachable;
  }
  notifyState(networkState_, kStateDisconnected, code, error.message);
}

void KynTcpConnection::handleStreamEndEncountered(platform::Stream& stream) {
  platform::NetError error = stream.streamError();
  KYN_LOG(3, "handleStreamEndEncountered! error string : {}, code = {}", error.message, error.code);
  // A clean end (the server closed its side) ends the connection as an error does: nothing more
  // can come, so the owner reconnects now rather than when a write fails.
  int32_t code = error && error.kind == platform::NetErrorKind::ConnectionReset ? kErrorConnectionReset : kErrorStream;
  notifyState(networkState_, kStateDisconnected, code, error ? error.message : std::string("stream end"));
}

// ---- writing ----

int32_t KynTcpConnection::send(platform::Data bytes, int32_t tag) {
  if (bytes.empty()) {
    KYN_LOG(0, "Try to send 0 bytes data, tag = {}", tag);
    return -1;
  }
  auto loop = ownerLoop();
  // The packet's time-out timer runs on the same loop and reaches this connection only through a
  // weak reference.
  auto packet = KynWritePacket::create(std::move(bytes), configuredSendTimeout(), weak_from_this(), tag, loop);
  {
    // The queue is the state shared with other threads, hence the lock; the packet being written
    // is touched only on the loop.
    std::lock_guard lock(queueMutex_);
    writeQueue_.push_back(std::move(packet));
  }
  // With no owner loop, or when called on it, the queue is written right away; otherwise the write
  // is posted to that loop.
  if (!loop || loop->isCurrent()) {
    writeQueued();
    return 0;
  }
  // Another thread: the packet is written by the thread whose loop serves the streams, which
  // alone touches the packet being written.
  std::weak_ptr<KynConnectionV2> weak = weak_from_this();
  loop->post([weak] {
    if (auto self = std::static_pointer_cast<KynTcpConnection>(weak.lock())) self->writeQueued();
  });
  return 0;
}

void KynTcpConnection::writeQueued() {
  // Without room the packet waits in the queue for the next HasSpaceAvailable event, which calls
  // TrySend.
  if (output_ && output_->hasSpaceAvailable()) TrySend();
}

platform::Data KynTcpConnection::sendPacket() const {
  // Returns a copy of the unwritten tail; for example, a 100-byte packet with 60 bytes written
  // gives 40 bytes.
  if (sendOffset_ >= sendPacket_.size()) return {};
  return platform::Data(sendPacket_.begin() + static_cast<std::ptrdiff_t>(sendOffset_), sendPacket_.end());
}

void KynTcpConnection::TrySend() {
  if (!output_ || !output_->hasSpaceAvailable()) return;
  // Each pass writes once. It takes the next packet when none is half written, then writes from
  // sendOffset_. It stops when the queue is empty, the output has no room, nothing was taken, or a
  // write fails.
  for (;;) {
    if (sendPacket_.empty()) {
      std::shared_ptr<KynWritePacket> packet;
      {
        std::lock_guard lock(queueMutex_);
        if (writeQueue_.empty()) return;
        packet = writeQueue_.front();
        writeQueue_.pop_front();
      }
      // Taken for writing: the packet can no longer time out in the queue.
      packet->invalidTimer();
      // An empty packet is reported as dropped with its tag and TrySend returns; the rest of the
      // queue waits for the next space event or send.
      if (packet->buffer().empty()) {
        KYN_LOG(0, "packet->buffer == NULL!");
        notifySendResult(kSendResultDropped, 0, packet->tag());
        return;
      }
      tag_ = packet->tag();
      // From here the bytes live in sendPacket_, so a half-written packet survives between space
      // events; tag_ keeps its tag for the report.
      sendPacket_ = packet->takeBuffer();
      sendOffset_ = 0;
    }

    size_t remaining = sendPacket_.size() - sendOffset_;
    isWriting_ = true;
    int64_t written = output_->write(sendPacket_.data() + sendOffset_, remaining);
    isWriting_ = false;

    if (written < 0) {
      KYN_LOG(0, "try send data error");
      writeDataError();
      return;
    }
    // The whole rest was written, so the writer state is cleared before notifySendResult, because
    // the owner may send or disconnect inside it. For example, 100 bytes at offset 60 with 40
    // written completes here.
    if (static_cast<size_t>(written) == remaining) {
      KYN_LOG(3, "send complete : seqNo = {}, (to {}:{} TCP) size is {}", tag_, ip_, port_, written);
      int32_t tag = tag_;
      tag_ = 0;
      sendPacket_.clear();
      sendOffset_ = 0;
      notifySendResult(kSendResultSent, static_cast<int32_t>(written), tag);
    } else if (written > 0) {
      // Partial write: for example, 100 bytes with 60 taken moves the offset to 60, and the next
      // pass writes the last 40.
      sendOffset_ += static_cast<size_t>(written);
    } else {
      return;  // nothing taken: wait for room
    }
    // The owner may have disconnected during the report (output_ is then gone), or the stream may
    // be full.
    if (!output_ || !output_->hasSpaceAvailable()) return;
  }
}

void KynTcpConnection::writeDataError() {
  // The stream's error is only logged; the owner hears kErrorWrite with a fixed text.
  platform::NetError error = output_ ? output_->streamError() : platform::NetError();
  KYN_LOG(0, "socketError! error string:{}, code = {}, domain = {}", error.description(), error.code, error.domain);
  notifyState(kStateConnected, kStateDisconnected, kErrorWrite, "write data error");
}

// ---- reading ----

void KynTcpConnection::handleStreamBytesAvailable() {
  // Bytes that arrive while connecting or after a failure are left unread.
  if (!IsConnected()) {
    KYN_LOG(0, "handleStreamBytesAvailable, self: {}, _NetworkState({}) != EConnected", static_cast<const void*>(this),
            networkState_);
    return;
  }
  // The owner is told before anything is read and may disconnect, hence the re-check.
  if (auto d = delegate()) d->NotifyBytesAvailable(*this);
  if (!IsConnected()) return;

  // Each pass runs one reader step. A step that completes a head or a unit moves recvStep_, and
  // the loop goes on while bytes remain, so one event can yield several packets.
  while (IsConnected() && input_ && input_->hasBytesAvailable()) {
    StepResult result;
    switch (recvStep_) {
      case kPacketHead:
        result = recvPacketCommLen();
        break;
      case kPacketBody:
        result = recvPacketCommBody();
        break;
      case kUnitHead:
        result = recvTLVPacketLen();
        break;
      case kUnitBody:
        result = recvTLVPacketBody();
        break;
      default:
        KYN_LOG(0, "handleStreamBytesAvailablel, but no process happen!!!!");
        return;
    }
    // A notification inside the step may have disconnected the connection; disconnectNow has then
    // already reset the reader.
    if (IsDisConnected()) return;
    if (result.failed) {
      clearReadParams();
      if (result.code != 0) {
        notifyState(kStateConnected, kStateDisconnected, result.code, std::string(result.text));
        return;
      }
      continue;  // wrong magic: the next bytes are read as a fresh packet head
    }
    if (!result.progressed) return;  // the input had nothing after all
  }
}

KynTcpConnection::StepResult KynTcpConnection::recvPacketCommLen() {
  // Stamped on every call, so a head read in pieces is timed from its last piece; recvTime counts
  // from here to the end of the packet.
  recvBegin_ = platform::toSeconds(platform::Clock::now().time_since_epoch());
  int32_t missing = kPacketHeadLength - lenHaveRead_;
  int64_t n = input_->read(packetLenBuf_ + lenHaveRead_, static_cast<size_t>(missing));
  if (n < 0) {
    KYN_LOG(0, "socket error when reading packet length, errno: {}, len {}, iRemainLen {}", input_->streamError().code,
            n, missing);
    return StepResult::fail(kErrorRead, "read kyn packet length error");
  }
  // Short read: for example, 3 of 8 bytes leaves lenHaveRead_ at 3, and the next call asks for 5.
  // A read of 0 reports no progress, which ends the event's loop.
  if (n < missing) {
    lenHaveRead_ += static_cast<int32_t>(n);
    KYN_LOG(2, "Reading packet len: {}, not complete", lenHaveRead_);
    return {false, 0, "", n > 0};
  }
  if (std::memcmp(packetLenBuf_, kMagic, sizeof kMagic) != 0) {
    // Not a head: the stream is out of frame. The bytes from the first place a magic could start
    // are kept as the start of the next head, so that the next packet is found wherever it
    // begins (dropping whole 8-byte blocks would miss every packet not 8-aligned with the junk).
    const size_t kept = resyncOnMagic();
    KYN_LOG(0, "data is not k.y.n head, {} bytes dropped", kPacketHeadLength - kept);
    return {};
  }
  // Bytes 4 to 7 hold the total length including the head; for example, 00 00 00 14 gives 20, so
  // 12 body bytes follow.
  uint32_t total = getUint32BE(packetLenBuf_ + 4);
  // A length below 8 or above 1 MiB cannot be framed, so the connection fails instead of
  // resyncing.
  if (total < kPacketHeadLength || total > kMaxPacketLength) {
    KYN_LOG(0, "Illegal packet size: {}", total);
    return StepResult::fail(kErrorIllegalSize, "illegal kyn packet size");
  }
  // The head is copied to the front of packetBuf_ so the packet handed up holds both head and
  // body; the body read continues at offset 8.
  std::memcpy(packetBuf_.data(), packetLenBuf_, kPacketHeadLength);
  lenHaveRead_ = kPacketHeadLength;
  lenToRead_ = static_cast<int32_t>(total);
  recvStep_ = kPacketBody;
  // A packet that is only its 8 head bytes is complete now, not when the next bytes arrive.
  if (total == kPacketHeadLength) completePacket();
  return {};
}

size_t KynTcpConnection::resyncOnMagic() {
  constexpr size_t kHead = kPacketHeadLength;
  // Tries offsets 1 to 7, comparing only the bytes left near the end, so a trailing partial magic
  // is kept too. For example, x x k y n 0 a b matches at 2 and keeps 6 bytes; seven junk bytes
  // then k match at 7 and keep 1; no match ends at 8 and keeps 0.
  size_t from = 1;
  for (; from < kHead; ++from) {
    const size_t left = kHead - from;
    if (std::memcmp(packetLenBuf_ + from, kMagic, std::min(left, sizeof kMagic)) == 0) break;
  }
  const size_t kept = kHead - from;
  std::memmove(packetLenBuf_, packetLenBuf_ + from, kept);
  // The rest is zeroed and lenHaveRead_ is set to the kept count, so the next head read fills only
  // the missing bytes.
  std::memset(packetLenBuf_ + kept, 0, kHead - kept);
  lenHaveRead_ = static_cast<int32_t>(kept);
  return kept;
}

KynTcpConnection::StepResult KynTcpConnection::recvPacketCommBody() {
  // lenToRead_ is the whole packet length and lenHaveRead_ starts at 8, so missing is the rest of
  // the body.
  int32_t missing = lenToRead_ - lenHaveRead_;
  int64_t n = input_->read(packetBuf_.data() + lenHaveRead_, static_cast<size_t>(missing));
  if (n < 0) {
    KYN_LOG(0, "socket error when reading packet body data, errno: {}, len {}, iRemainLen {}",
            input_->streamError().code, n, missing);
    return StepResult::fail(kErrorRead, "read kyn packet body data error");
  }
  lenHaveRead_ += static_cast<int32_t>(n);
  if (n < missing) {
    TWYN_LOG_DEBUG("Reading packet data: {}", lenHaveRead_);
    return {false, 0, "", n > 0};
  }
  completePacket();
  return {};
}

void KynTcpConnection::completePacket() {
  const size_t total = static_cast<size_t>(lenToRead_);
  auto bytes = platform::Data(packetBuf_.begin(), packetBuf_.begin() + static_cast<std::ptrdiff_t>(total));
  // A head too short to hold a seqNo gets 0, never the seqNo of an earlier packet.
  tlvHelper_.setSeqno(0);
  // tlvHelper_ takes its seqno and mode from the packet bytes, and the isTLVMode choice below
  // rests on them.
  tlvHelper_.updateVersionSeqno(bytes.data(), total);
  tlvHelper_.updateKynFlag(bytes.data(), total);
  int32_t seqno = tlvHelper_.seqno();
  double recvTime = secondsSinceRecvBegin();

  // A head that announces a streamed reply is handed up flagged false with index 0. The reader
  // then moves to the first unit instead of the next packet, and the units carry tlvHelper_'s
  // seqno and stream id.
  if (tlvHelper_.isTLVMode()) {
    KYN_LOG(2, "Read packet HXHead len = {} complete, seqno = {}, First TLV will begin[tlvmode {}]...", total, seqno,
            tlvHelper_.isTLVMode() ? 1 : 0);
    tlvHelper_.readyForReceive();
    recvStep_ = kUnitHead;
    auto data = KynData::dataWithBytes(std::move(bytes), seqno, false, KynData::kTypePacket, 0);
    data->setIsTlvMode(true);
    data->setStreamId(tlvHelper_.streamId());
    data->setRecvTime(recvTime);
    notifyData(data);
    return;
  }

  auto data = KynData::dataWithBytes(std::move(bytes), seqno, true, KynData::kTypePacket,
                                     static_cast<uint32_t>(tlvHelper_.tlvNum()));
  data->setIsTlvMode(false);
  data->setRecvTime(recvTime);
  notifyData(data);
  // notifyData may have disconnected the connection, which already reset the reader; otherwise the
  // reader goes back to the packet head.
  if (IsConnected()) {
    KYN_LOG(2, "self: {}, Read comm packet body completed: {}, seqno = {}", static_cast<const void*>(this), total,
            seqno);
    clearReadParams();
  } else {
    KYN_LOG(0, "recvPacketCommBody, _NetworkState != EConnected NetworkState:{}", networkState_);
  }
}

KynTcpConnection::StepResult KynTcpConnection::recvTLVPacketLen() {
  // Each unit is timed from its head read, as packets are.
  recvBegin_ = platform::toSeconds(platform::Clock::now().time_since_epoch());
  int32_t have = tlvHelper_.iLenHaveRead();
  int32_t missing = static_cast<int32_t>(kUnitHeadLength) - have;
  int64_t n = input_->read(tlvHelper_.lenBuf() + have, static_cast<size_t>(missing));
  if (n < 0) {
    KYN_LOG(0, "socket error when reading packet tlv length, errno: {}, len {}, iRemainLen {}",
            input_->streamError().code, n, missing);
    return StepResult::fail(kErrorRead, "read tlv length error");
  }
  // A partial unit head is kept in tlvHelper_'s lenBuf with its count, the same way a partial
  // packet head is kept.
  if (n < missing) {
    tlvHelper_.setILenHaveRead(have + static_cast<int32_t>(n));
    KYN_LOG(2, "Reading packet len: {}", tlvHelper_.iLenHaveRead());
    return {false, 0, "", n > 0};
  }
  // Bytes 0 to 3 hold the unit length including its 5 head bytes; byte 4 is handed to tlvHelper_
  // as the unit's flag.
  uint32_t unitLength = getUint32BE(tlvHelper_.lenBuf());
  tlvHelper_.updateTLVFlag(tlvHelper_.lenBuf()[4]);
  // The range is checked after the flag is stored, and an out-of-range length fails the
  // connection. For example, a length of 10 leaves 5 body bytes.
  if (unitLength < kUnitHeadLength || unitLength > kMaxUnitLength) {
    KYN_LOG(0, "Illegal TLV packet size: {}", unitLength);
    return StepResult::fail(kErrorIllegalSize, "illegal tlv packet size");
  }
  tlvHelper_.setILenToRead(static_cast<int32_t>(unitLength));
  recvStep_ = kUnitBody;
  tlvHelper_.didRecvLen();
  // An empty unit (its 5 head bytes only) is complete now.
  if (unitLength == kUnitHeadLength) completeUnit();
  return {};
}

KynTcpConnection::StepResult KynTcpConnection::recvTLVPacketBody() {
  int32_t have = tlvHelper_.iLenHaveRead();
  int32_t missing = tlvHelper_.iLenToRead() - have;
  int64_t n = input_->read(tlvHelper_.packetBuf() + have, static_cast<size_t>(missing));
  if (n < 0) {
    KYN_LOG(0, "socket error when reading packet tlv body, errno: {}, len {}, iRemainLen {}",
            input_->streamError().code, n, missing);
    return StepResult::fail(kErrorRead, "read tlv body error");
  }
  tlvHelper_.setILenHaveRead(have + static_cast<int32_t>(n));
  if (n < missing) {
    TWYN_LOG_DEBUG("Reading packet data: {}", tlvHelper_.iLenHaveRead());
    return {false, 0, "", n > 0};
  }
  completeUnit();
  return {};
}

void KynTcpConnection::completeUnit() {
  const size_t length = static_cast<size_t>(tlvHelper_.iLenToRead());
  const uint8_t* unit = tlvHelper_.packetBuf();
  // Each unit carries the reply's seqno and stream id, the tail flag, and tlvNum as its index.
  int32_t seqno = tlvHelper_.seqno();
  bool tail = tlvHelper_.isTailTLV();
  int32_t index = tlvHelper_.tlvNum();
  auto data = KynData::dataWithBytes(unit, length, seqno, tail, KynData::kTypeUnit, static_cast<uint32_t>(index));
  data->setIsTlvMode(true);
  data->setStreamId(tlvHelper_.streamId());
  data->setRecvTime(secondsSinceRecvBegin());
  notifyData(data);
  if (IsDisConnected()) return;  // the owner disconnected: the reader is reset already
  // The tail unit ends the streamed reply and returns the reader to the packet head; any other
  // unit waits for the next unit head.
  if (tail) {
    KYN_LOG(2, "Read all tlv packet completed: tlv num = {}, seqno = {}", index, seqno);
    tlvHelper_.didRecvAllTLV();
    clearReadParams();
  } else {
    KYN_LOG(2, "Read packet next TLV(No.{}) will begin, seqno = {}", index + 1, seqno);
    tlvHelper_.readyForNext();
    recvStep_ = kUnitHead;
  }
}

void KynTcpConnection::clearReadParams() {
  // The packet buffer is not zeroed: only the bytes of the packet being read are ever looked at.
  recvStep_ = kPacketHead;
  std::memset(packetLenBuf_, 0, sizeof packetLenBuf_);
  // lenToRead_ at 8 and lenHaveRead_ at 0 make the next read a fresh full head.
  lenToRead_ = kPacketHeadLength;
  lenHaveRead_ = 0;
  // Ends any streamed reply: its unit buffers are freed rather than zeroed.
  if (tlvHelper_.packetBuf()) {
    tlvHelper_.didRecvAllTLV();
  } else {
    tlvHelper_.reset();
  }
}

// Seconds since the current head read began, using the same clock conversion as recvBegin_.
double KynTcpConnection::secondsSinceRecvBegin() const {
  return platform::toSeconds(platform::Clock::now().time_since_epoch()) - recvBegin_;
}
