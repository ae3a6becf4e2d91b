/*
 * Runs one posted packet as an HTTP exchange and cuts the reply body into the pieces the
 * connection receives. start() runs on a queue thread: it opens the stream, posts the packet's
 * bytes and spins that thread's run loop until done_ or a cancel is set. Meanwhile the stream's
 * callbacks restart the read timer, fill the receive buffer and drive processRecvData, a state
 * machine over recvStep_ that hands up pieces through handUp and erases consumed bytes. Every
 * ending goes through failRequest or markAsFinished, which set done_ and stop the loop. Reports
 * reach the delegate only as posts to the callback loop, and mutex_ guards what cancel() shares
 * with the running thread.
 */
#include "KynSDK/Connection/KynHttpRequest.h"

#include <fmt/format.h>

#include <exception>

#include "KynSDK/Common/KynCommon.h"
#include "KynSDK/Connection/KynHttpRequestDelegate.h"
#include "KynSDK/Connection/KynHttpStream.h"
#include "KynSDK/Connection/KynWritePacket.h"
#include "KynSDK/KSLogger/KynLogger.h"
#include "KynSDK/Protocol/KynData.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Timer.h"

namespace {

// The 8-byte start of a packet; its bytes 4 to 7 hold the packet's length.
constexpr size_t kPacketStartLength = 8;
// A unit's head is a 4-byte big-endian length and one flag byte; a unit announcing fewer bytes
// than this is refused.
constexpr uint32_t kUnitHeadLength = 5;
// A receive buffer starts at the announced length when it is below this, else at 1 KiB.
constexpr int64_t kPresizeLimit = 204800;

// Clock time in seconds; only differences of it are used, such as against tRecvBegin_.
double monotonicSeconds() {
  return platform::toSeconds(platform::Clock::now().time_since_epoch());
}

}  // namespace

// The time-out argument is dropped; the read time-out comes from readTimeout_ instead.
std::shared_ptr<KynHttpRequest> KynHttpRequest::create(std::string ip, int32_t port, uint32_t /*timeout*/) {
  return std::make_shared<KynHttpRequest>(std::move(ip), port);
}

// urlString_ is built from ip before ip is moved into ip_, which holds because members initialise
// in declaration order and urlString_ is declared first.
KynHttpRequest::KynHttpRequest(std::string ip, int32_t port)
    : urlString_(fmt::format("http://{}:{}", ip, port)), ip_(std::move(ip)), port_(port) {}

KynHttpRequest::~KynHttpRequest() = default;

// Valid only while a shared_ptr owns the request, as create() ensures.
std::shared_ptr<KynHttpRequest> KynHttpRequest::self() {
  return std::static_pointer_cast<KynHttpRequest>(shared_from_this());
}

void KynHttpRequest::setDelegate(std::weak_ptr<KynHttpRequestDelegate> delegate) {
  std::lock_guard lock(mutex_);
  delegate_ = std::move(delegate);
}

std::shared_ptr<KynHttpRequestDelegate> KynHttpRequest::delegate() const {
  std::lock_guard lock(mutex_);
  return delegate_.lock();
}

// 0 when no packet is set, so log lines still format before setPacket.
int32_t KynHttpRequest::tag() const {
  return packet_ ? packet_->tag() : 0;
}

platform::Data KynHttpRequest::responseData() const {
  std::lock_guard lock(mutex_);
  return recvData_;
}

std::optional<platform::NetError> KynHttpRequest::err() const {
  std::lock_guard lock(mutex_);
  return err_;
}

// tRecvBegin_ is 0 until the first 8 body bytes arrive, so before then this is the raw clock
// value.
double KynHttpRequest::secondsSinceRecvBegin() const {
  return monotonicSeconds() - tRecvBegin_;
}

// ---- running ----

void KynHttpRequest::start() {
  auto loop = platform::RunLoop::current();
  // keepAlive holds the request alive until start() returns, even if the queue and connection drop
  // it meanwhile.
  auto keepAlive = self();
  bool cancelled;
  {
    std::lock_guard lock(mutex_);
    // A cancel that came before start (the flag, or the operation's own cancelled state) skips the
    // exchange; the flag is set so any later performOnCallBack stays silent.
    cancelled = cancelRequested_ || isCancelled();
    if (cancelled) {
      cancelRequested_ = true;
    } else {
      runLoop_ = loop;
      running_ = true;
      runThread_ = std::this_thread::get_id();
    }
  }
  if (cancelled) {
    finish();  // cancelled before it ran: its slot is free at once
    return;
  }
  setExecuting(true);
  try {
    startKYNHTTPStream();
    performOnCallBack(
        [](KynHttpRequestDelegate& d, const std::shared_ptr<KynHttpRequest>& r) { d.didRequestStart(r); });
    restartReadTimer();
    // run() returns whenever the loop is stopped; the flags are checked each time, so a return for
    // any other reason just spins the loop again.
    for (;;) {
      {
        std::lock_guard lock(mutex_);
        if (done_ || cancelRequested_) break;
      }
      loop->run();
    }
  } catch (const std::exception& e) {
    // An exception from the stream or a callback becomes an ordinary failure: the delegate hears
    // didRequestFail and done_ is set.
    KYN_LOG(0, "request:({}) recv exception:{}, seqNo = {}", urlString_, e.what(), tag());
    failRequest(platform::NetError(platform::NetErrorKind::Other, e.what(), -1, e.what()));
  }
  // Nothing of the exchange outlives the run: the stream and the timer live on this thread.
  stopReadTimer();
  // Cancelled here even after a normal finish, so no stream callback arrives once the run is over.
  if (stream_) {
    stream_->cancel();
    stream_.reset();
  }
  {
    // done_ is set for a cancelled run too, so a late cancel() or failRequest returns at once.
    std::lock_guard lock(mutex_);
    runLoop_.reset();
    done_ = true;
  }
  setExecuting(false);
  // finish() comes before running_ is cleared, so a caller of waitUntilRunEnded wakes only after
  // the slot is free.
  finish();
  {
    std::lock_guard lock(mutex_);
    running_ = false;
  }
  runEnded_.notify_all();
}

bool KynHttpRequest::waitUntilRunEnded(std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  // On the running thread itself running_ could never change while it waits, so it answers false
  // at once.
  if (running_ && runThread_ == std::this_thread::get_id()) return false;
  return runEnded_.wait_for(lock, limit, [this] { return !running_; });
}

// Without a packet an empty body is posted, and packetLength_ records 0.
void KynHttpRequest::startKYNHTTPStream() {
  stream_ = KynHttpStream::create(ip_, port_, std::static_pointer_cast<KynHttpStreamDelegate>(self()));
  stream_->setHostName(hostName_);
  platform::Data bytes = packet_ ? packet_->buffer() : platform::Data();
  packetLength_ = static_cast<uint32_t>(bytes.size());
  stream_->send(bytes);
}

void KynHttpRequest::cancel() {
  std::shared_ptr<platform::RunLoop> loop;
  {
    std::lock_guard lock(mutex_);
    // Only the first cancel acts; one after the exchange has ended does nothing.
    if (cancelRequested_ || done_) return;
    cancelRequested_ = true;
    loop = runLoop_;
  }
  KYN_LOG(3, "KYNHttp will cancel , seqNo = {}", tag());
  // Marks the operation cancelled; start() checks isCancelled() for a request that has not run
  // yet.
  platform::Operation::cancel();
  // The run returns; the stream is cancelled on the request's own thread as the run ends.
  if (loop) loop->stop();
}

void KynHttpRequest::clearDelegatesAndCancel() {
  {
    std::lock_guard lock(mutex_);
    delegate_.reset();
  }
  // The packet's target is cleared as well, before the cancel.
  if (packet_) packet_->setTarget({});
  cancel();
}

// Sets done_ and stops both the timer and the loop, so no time-out fires after the end.
void KynHttpRequest::markAsFinished() {
  std::shared_ptr<platform::RunLoop> loop;
  {
    std::lock_guard lock(mutex_);
    done_ = true;
    loop = runLoop_;
  }
  stopReadTimer();
  if (loop) loop->stop();
}

void KynHttpRequest::restartReadTimer() {
  // Each call replaces the pending timer, so readTimeout_ counts from the latest progress: with 60
  // s, data at 50 s moves the deadline to 110 s.
  stopReadTimer();
  std::shared_ptr<platform::RunLoop> loop;
  {
    std::lock_guard lock(mutex_);
    // No timer is set after the end or a cancel, nor before start() has set the loop, as in
    // feedBodyForTesting.
    if (done_ || cancelRequested_ || !runLoop_) return;
    loop = runLoop_;
  }
  // The timer holds only a weak pointer, so a pending timer never keeps a finished request alive.
  std::weak_ptr<KynHttpRequest> weak = self();
  auto timer = platform::Timer::scheduledSeconds(
      readTimeout_, false,
      [weak] {
        if (auto request = weak.lock()) request->readTimedOut();
      },
      loop);
  std::lock_guard lock(mutex_);
  readTimer_ = std::move(timer);
}

void KynHttpRequest::stopReadTimer() {
  std::shared_ptr<platform::Timer> timer;
  {
    std::lock_guard lock(mutex_);
    // The timer is taken out under the lock and invalidated outside it.
    timer = std::move(readTimer_);
    readTimer_.reset();
  }
  if (timer) timer->invalidate();
}

void KynHttpRequest::readTimedOut() {
  KYN_LOG(0, "HTTP request without progress for {} s, seqNo = {}, url = {}", readTimeout_, tag(), urlString_);
  failRequest(platform::NetError(platform::NetErrorKind::TimedOut, "reply read time-out", kErrorReadTimeout,
                                 "reply read time-out"));
}

void KynHttpRequest::failRequest(std::optional<platform::NetError> error) {
  {
    std::lock_guard lock(mutex_);
    // done_ makes a failure take effect once, and never after a finish; without an error argument
    // an earlier err_ stays.
    if (done_) return;
    if (error) err_ = std::move(error);
  }
  if (stream_) stream_->cancel();
  performOnCallBack([](KynHttpRequestDelegate& d, const std::shared_ptr<KynHttpRequest>& r) { d.didRequestFail(r); });
  markAsFinished();
}

void KynHttpRequest::performOnCallBack(
    std::function<void(KynHttpRequestDelegate&, const std::shared_ptr<KynHttpRequest>&)> call) {
  {
    std::lock_guard lock(mutex_);
    // Nothing is posted for a cancelled request or for one whose delegate is gone.
    if (cancelRequested_ || !delegate_.lock()) return;
  }
  auto loop = callBackLoop_.lock();
  // Without a callback loop the call is dropped.
  if (!loop) return;
  auto me = self();
  // The delegate is asked again on its own thread: a request cancelled meanwhile reports nothing.
  loop->post([me, call = std::move(call)] {
    std::shared_ptr<KynHttpRequestDelegate> d;
    {
      std::lock_guard lock(me->mutex_);
      if (me->cancelRequested_) return;
      d = me->delegate_.lock();
    }
    if (d) call(*d, me);
  });
}

// ---- the stream's callbacks ----

void KynHttpRequest::connectiondidConnected(RawHttpStream& stream) {
  restartReadTimer();
  std::string address = stream.getRemoteIpAddress();
  performOnCallBack(
      [address](KynHttpRequestDelegate& d, const std::shared_ptr<KynHttpRequest>&) { d.didRequestConnected(address); });
}

void KynHttpRequest::connectionDidSendBodyData(RawHttpStream&, int32_t bytesWritten, int32_t totalBytesWritten,
                                               int32_t totalBytesExpectedToWrite) {
  restartReadTimer();
  if (totalBytesWritten == totalBytesExpectedToWrite) {
    KYN_LOG(3, "send complete : seqNo = {}, (to {}:{} HTTP) size is {}", tag(), ip_, port_, bytesWritten);
  }
}

void KynHttpRequest::connectiondidReceiveResponse(RawHttpStream& stream) {
  restartReadTimer();
  expectDataLen_ = stream.iContentLen();
  // A content length of 0 or below, as for an unknown length, fails at once; the status code is
  // recorded only for replies with a body.
  if (expectDataLen_ < 1) {
    // No body can carry a packet: the exchange fails (without an error of the stream's).
    failRequest(std::nullopt);
    return;
  }
  responseStatusCode_ = static_cast<uint32_t>(stream.iStatusCode());
}

void KynHttpRequest::connectionDidReceiveData(RawHttpStream&, const platform::Data& data) {
  restartReadTimer();
  bool accepted;
  {
    std::lock_guard lock(mutex_);
    if (done_) return;
    // Storage is reserved only on the first chunk: a content length of 5000 reserves 5000 bytes,
    // while 1,000,000 or an unknown length reserves 1024 and the buffer grows as needed.
    if (recvData_.empty() && recvData_.capacity() == 0) {
      int64_t expected = expectDataLen_;
      recvData_.reserve(expected >= 1 && expected < kPresizeLimit ? static_cast<size_t>(expected) : 1024);
    }
    platform::append(recvData_, data);
    // The buffer is cut under the lock so responseData() on another thread never sees it half
    // erased.
    accepted = processRecvData();
  }
  if (!accepted) {
    failRequest(platform::NetError(platform::NetErrorKind::BadServerResponse, "illegal tlv packet size", -1,
                                   "illegal tlv packet size"));
  }
}

void KynHttpRequest::connectionDidFinishLoading(RawHttpStream&) {
  bool received;
  {
    std::lock_guard lock(mutex_);
    // The exchange counts as finished when the body had a length and either bytes remain (a
    // whole-body packet kept in the buffer) or pieces were already handed up; otherwise it fails.
    received = expectDataLen_ > 0 && (!recvData_.empty() || cutUp_);
  }
  if (received) {
    KYN_LOG(3, "HTTP didFinish, seqNo = {}, _expectDataLen : {}, recv len {}", tag(), expectDataLen_.load(),
            responseData().size());
    {
      std::lock_guard lock(mutex_);
      // A failure or time-out that came first wins, so nothing is reported twice.
      if (done_) return;
    }
    performOnCallBack(
        [](KynHttpRequestDelegate& d, const std::shared_ptr<KynHttpRequest>& r) { d.didRequestFinish(r); });
    markAsFinished();
    return;
  }
  failRequest(std::nullopt);
}

void KynHttpRequest::connectionDidFailWithError(RawHttpStream&, const platform::NetError& error) {
  KYN_LOG(3, "Http send error : {}, seqNo = {}", error.description(), tag());
  failRequest(error);
}

// ---- the body reader ----

bool KynHttpRequest::feedBodyForTesting(int64_t contentLength, const platform::Data& bytes,
                                        const std::function<void(const std::shared_ptr<KynData>&)>& onPiece) {
  // Runs the reader under the lock with pieceSink_ set, so handUp bypasses the delegate; the given
  // length replaces the stream's content length.
  std::lock_guard lock(mutex_);
  pieceSink_ = onPiece;
  expectDataLen_ = contentLength;
  platform::append(recvData_, bytes);
  return processRecvData();
}

void KynHttpRequest::handUp(const std::shared_ptr<KynData>& data) {
  // The sink is called on the current thread; otherwise the piece is posted to the delegate like
  // every other report.
  if (pieceSink_) {
    pieceSink_(data);
    return;
  }
  performOnCallBack(
      [data](KynHttpRequestDelegate& d, const std::shared_ptr<KynHttpRequest>&) { d.didReceviedTLVData(data); });
}

bool KynHttpRequest::processRecvData() {
  bool accepted = true;
  // Steps run until one waits for bytes or the body is refused: a 64-byte head and two complete
  // units arriving in one chunk are all handed up in a single call.
  for (bool moved = true; moved && accepted;) {
    moved = false;
    switch (recvStep_) {
      case kPacketHead:
        moved = recvPacketCommLen();
        break;
      case kHeadPacket:
        moved = recvPacketCommBody();
        break;
      case kUnitHead:
      case kUnitBody:
        // A unit's head and its body both wait for iLenToRead() bytes past tlvBeginPos_, a length
        // the helper holds for each step.
        if (recvData_.size() < tlvBeginPos_ + static_cast<size_t>(tlvHelper_.iLenToRead())) break;
        if (recvStep_ == kUnitHead) {
          accepted = recvTLVPacketLen();
        } else {
          recvTLVPacketBody();
        }
        moved = true;
        break;
      default:
        break;  // a body that is one packet waits for its end; after the reading nothing is read
    }
  }
  if (!accepted) return false;
  // Pieces handed up leave the buffer, so a long streamed reply never piles up in memory; bytes
  // after the reading are not kept.
  if (recvStep_ == kDone) tlvBeginPos_ = recvData_.size();
  // In kWholeBody tlvBeginPos_ stays 0, so the whole packet remains in recvData_ for
  // responseData() at the end.
  if (tlvBeginPos_ > 0) {
    recvData_.erase(recvData_.begin(), recvData_.begin() + static_cast<std::ptrdiff_t>(tlvBeginPos_));
    // bodyTaken_ keeps the running total, so checks against the content length still count from
    // the body's start: erasing a 64-byte head leaves bodyTaken_ 64 and tlvBeginPos_ 0.
    bodyTaken_ += tlvBeginPos_;
    tlvBeginPos_ = 0;
  }
  return true;
}

bool KynHttpRequest::recvPacketCommLen() {
  if (recvData_.size() < tlvBeginPos_ + kPacketStartLength) return false;
  if (packetsRead_ == 0) tRecvBegin_ = monotonicSeconds();
  // Bytes 4 to 7 are read big-endian with the top bit cleared so the length fits an int32: 00 00
  // 00 40 and 80 00 00 40 both give 64.
  lenToRead_ = static_cast<int32_t>(getUint32BE(recvData_.data() + tlvBeginPos_ + 4) & 0x7FFFFFFF);
  recvStep_ = kHeadPacket;
  return true;
}

bool KynHttpRequest::recvPacketCommBody() {
  const size_t packetLength = static_cast<size_t>(lenToRead_);
  if (recvData_.size() < tlvBeginPos_ + packetLength) return false;
  // packetsRead_ counts this packet even when it turns out to be the whole body.
  const bool first = packetsRead_++ == 0;
  const uint8_t* packet = recvData_.data() + tlvBeginPos_;
  // A head too short for its flags or seqNo keeps nothing of the packet before it.
  tlvHelper_.reset();
  tlvHelper_.updateKynFlag(packet, packetLength);
  tlvHelper_.updateVersionSeqno(packet, packetLength);
  // rest is the body not yet consumed, counted from this packet's start: with a content length of
  // 300, a first packet of 64 is shorter and gets cut, while a first packet of 300 equals rest and
  // is read whole.
  const int64_t rest = expectDataLen_ - static_cast<int64_t>(bodyTaken_ + tlvBeginPos_);
  const bool shorterThanTheRest = static_cast<int64_t>(packetLength) < rest;
  if (first && !(shorterThanTheRest && packetLength >= kPacketStartLength)) {
    recvStep_ = kWholeBody;  // the body is one packet: handed up whole at the end
    return false;
  }
  if (packetLength < kPacketStartLength) {
    // Not a packet: the reader cannot find the next one behind it.
    KYN_LOG(0, "Illegal packet size {} after {} packets of the body, seqNo = {}: the rest is not read", packetLength,
            packetsRead_ - 1, tag());
    recvStep_ = kDone;
    return false;
  }
  cutUp_ = true;
  // A packet without the stream flag, or one as long as the rest of the body, is handed up whole;
  // only a flagged packet with bytes behind it opens units.
  if (!tlvHelper_.isTLVMode() || !shorterThanTheRest) {
    // One packet of several in the body: handed up now, and the reader goes on behind it.
    auto whole = KynData::dataWithBytes(packet, packetLength, tag(), true, KynData::kTypePacket, 0);
    whole->setIsTlvMode(false);
    whole->setRecvTime(secondsSinceRecvBegin());
    handUp(whole);
    KYN_LOG(2, "Read packet len = {} complete (packet {} of the body), seqno = {}", packetLength, packetsRead_, tag());
    tlvBeginPos_ += packetLength;
    readNextPacket();
    return true;
  }
  tlvMode_ = true;
  tlvHelper_.readyForReceive();
  auto head = KynData::dataWithBytes(packet, packetLength, tag(), false, KynData::kTypePacket, 0);
  head->setIsTlvMode(true);
  head->setStreamId(tlvHelper_.streamId());
  head->setRecvTime(secondsSinceRecvBegin());
  handUp(head);
  KYN_LOG(2, "Read packet HXHead len = {} complete, seqno = {}, First TLV will begin...", packetLength, tag());
  recvStep_ = kUnitHead;
  tlvBeginPos_ += packetLength;
  return true;
}

void KynHttpRequest::readNextPacket() {
  // Consumed bytes count both erased and pending ones: with a content length of 300, 300 taken
  // ends the reading and 200 taken looks for another packet.
  if (static_cast<int64_t>(bodyTaken_ + tlvBeginPos_) >= expectDataLen_) {
    recvStep_ = kDone;
    return;
  }
  if (packetsRead_ >= kMaxPacketsPerExchange) {
    KYN_LOG(0, "{} packets read of the body, seqNo = {}: the rest is not read", packetsRead_, tag());
    recvStep_ = kDone;
    return;
  }
  recvStep_ = kPacketHead;
}

bool KynHttpRequest::recvTLVPacketLen() {
  // The 4-byte big-endian length at the unit's start counts its own 5-byte head.
  uint32_t unitLength = getUint32BE(recvData_.data() + tlvBeginPos_);
  if (unitLength < kUnitHeadLength) {
    // Such a unit would never move the reader on: the reply is refused.
    KYN_LOG(0, "Illegal TLV packet size: {}, seqNo = {}", unitLength, tag());
    recvStep_ = kDone;
    return false;
  }
  // Clamped so the int32 length stays positive: 0xFFFFFFFF becomes 0x7FFFFFFF, and the reader then
  // waits for that many bytes.
  tlvHelper_.setILenToRead(static_cast<int32_t>(std::min<uint32_t>(unitLength, 0x7FFFFFFF)));
  // The flag byte follows the length; the helper takes the unit's tail mark from it.
  tlvHelper_.updateTLVFlag(recvData_[tlvBeginPos_ + 4]);
  recvStep_ = kUnitBody;
  tlvHelper_.didRecvLen();
  return true;
}

void KynHttpRequest::recvTLVPacketBody() {
  const size_t unitLength = static_cast<size_t>(tlvHelper_.iLenToRead());
  bool tail = tlvHelper_.isTailTLV();
  int32_t index = tlvHelper_.tlvNum();
  // The unit is handed up with its head, over the full announced length from tlvBeginPos_; index
  // is the helper's unit count.
  auto unit = KynData::dataWithBytes(recvData_.data() + tlvBeginPos_, unitLength, tag(), tail, KynData::kTypeUnit,
                                     static_cast<uint32_t>(index));
  unit->setIsTlvMode(true);
  unit->setStreamId(tlvHelper_.streamId());
  unit->setRecvTime(secondsSinceRecvBegin());
  handUp(unit);
  tlvBeginPos_ += unitLength;
  if (tail) {
    KYN_LOG(2, "Read all tlv packet completed: tlv num = {}, seqno = {}", index, tag());
    tlvHelper_.didRecvAllTLV();
    tlvHelper_.setILenToRead(0);
    // After the last unit, whatever follows is read as the next packet, within the packet cap.
    readNextPacket();
  } else {
    KYN_LOG(2, "Read packet next TLV will begin, seqno = {}", tag());
    tlvHelper_.readyForNext();
    recvStep_ = kUnitHead;
  }
}
