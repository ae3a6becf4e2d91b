/*
 * HTTP transport of the long connection. connect() opens nothing: it records the address and
 * reports connected at once. Each packet passed to send() becomes one KynHttpRequest on an
 * operation queue. At most conCurrentNum_ requests are under way; further packets wait in
 * writeQueue_. When a request finishes or fails, takeRequest removes it from underWay_,
 * getPacketEnQueue starts waiting packets, and the result goes to the delegate, with a reply that
 * was not cut up delivered as one KynData. The lists and realIp_, the first address a request
 * reports connecting to, are guarded by queueMutex_.
 */
#include "KynSDK/Connection/KynHttpConnectionV2.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>

#include "KynSDK/Configuration/CommonParameter.h"
#include "KynSDK/Configuration/DataStore.h"
#include "KynSDK/Connection/KynHttpRequest.h"
#include "KynSDK/Connection/KynWritePacket.h"
#include "KynSDK/KSLogger/KynLogger.h"
#include "KynSDK/Protocol/KynData.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/RunLoop.h"

// The object has to be made by make_shared, because send() and startRequest() take weak and shared
// references to it.
std::shared_ptr<KynHttpConnectionV2> KynHttpConnectionV2::create(std::string hostName) {
  return std::make_shared<KynHttpConnectionV2>(std::move(hostName));
}

KynHttpConnectionV2::KynHttpConnectionV2(std::string hostName)
    : hostName_(std::move(hostName)), opQueue_(platform::OperationQueue::create("KynHttpConnection")) {
  opQueue_->setMaxConcurrentOperationCount(static_cast<int>(conCurrentNum_));
}

// The delegate is cleared first, so the drop reports that cancel() makes reach no one.
KynHttpConnectionV2::~KynHttpConnectionV2() {
  clearDelegate();
  cancel();
}

void KynHttpConnectionV2::connect(const std::string& ip, int32_t port, int32_t /*timeoutSeconds*/) {
  // With no address the state stays 0, and error 102 is reported.
  if (ip.empty()) {
    notifyState(kStateDisconnected, kStateDisconnected, kErrorEmptyAddress, "ip length = 0");
    return;
  }
  KYN_LOG(2, "Connecting to {}:{}", ip, port);
  // The requests report on this thread's loop, whichever thread sends.
  bindToCurrentLoop();
  ip_ = ip;
  port_ = port;
  urlString_ = fmt::format("http://{}:{}", ip_, port_);
  notifyState(kStateDisconnected, kStateConnected, 0, std::nullopt);
}

int32_t KynHttpConnectionV2::send(platform::Data bytes, int32_t tag) {
  // Nothing is queued for an empty packet, and -1 is answered.
  if (bytes.empty()) {
    KYN_LOG(0, "Try to send 0 bytes data, seqNo = {}", tag);
    return -1;
  }
  std::lock_guard lock(queueMutex_);
  // The packet's timer runs on the owner loop and refers back to this connection only weakly.
  auto packet = KynWritePacket::create(std::move(bytes), configuredSendTimeout(), weak_from_this(), tag, ownerLoop());
  // Below the limit the request starts at once. At the limit the packet waits: with a limit of 2
  // and two requests under way, a third packet joins writeQueue_.
  if (underWay_.size() < conCurrentNum_) {
    startRequest(std::move(packet), realIp_ ? *realIp_ : ip_);
  } else {
    writeQueue_.push_back(std::move(packet));
  }
  return 0;
}

void KynHttpConnectionV2::startRequest(std::shared_ptr<KynWritePacket> packet, const std::string& address) {
  auto request = KynHttpRequest::create(address, port_);
  request->setPacket(std::move(packet));
  auto loop = ownerLoop();
  // The callback loop is the owner loop, or the calling thread's loop before any connect().
  request->setCallBackLoop(loop ? loop : platform::RunLoop::current());
  if (!hostName_.empty()) request->setHostName(hostName_);
  request->setReadTimeout(configuredReadTimeout());
  request->setDelegate(std::static_pointer_cast<KynHttpConnectionV2>(shared_from_this()));
  // The request joins underWay_ before it is queued, so takeRequest can find it when it reports.
  underWay_.push_back(request);
  opQueue_->addOperation(request);
}

void KynHttpConnectionV2::getPacketEnQueue() {
  std::lock_guard lock(queueMutex_);
  while (!writeQueue_.empty() && underWay_.size() < conCurrentNum_) {
    auto packet = std::move(writeQueue_.front());
    writeQueue_.pop_front();
    startRequest(std::move(packet), ip_);
  }
}

// Answers false for a request that is no longer under way, for example one that cancel() took.
// That makes later finish or fail callbacks for it do nothing.
bool KynHttpConnectionV2::takeRequest(const std::shared_ptr<KynHttpRequest>& request) {
  std::lock_guard lock(queueMutex_);
  auto it = std::find(underWay_.begin(), underWay_.end(), request);
  if (it == underWay_.end()) return false;
  underWay_.erase(it);
  // The packet is no longer carried: its time-out ends with the request.
  if (request->packet()) request->packet()->invalidTimer();
  return true;
}

size_t KynHttpConnectionV2::requestsUnderWay() const {
  std::lock_guard lock(queueMutex_);
  return underWay_.size();
}

void KynHttpConnectionV2::DisConnect() {
  cancel();
}

// Both lists are taken under the lock and handled outside it. Requests under way are cancelled and
// reported as dropped first, then the waiting packets, each with length 0.
void KynHttpConnectionV2::cancel() {
  std::vector<std::shared_ptr<KynHttpRequest>> requests;
  std::deque<std::shared_ptr<KynWritePacket>> packets;
  {
    std::lock_guard lock(queueMutex_);
    requests.swap(underWay_);
    packets.swap(writeQueue_);
  }
  for (auto& request : requests) {
    request->clearDelegatesAndCancel();
    if (request->packet()) request->packet()->invalidTimer();
    finishRequest(false, request->tag(), 0);
  }
  for (auto& packet : packets) {
    packet->invalidTimer();
    finishRequest(false, packet->tag(), 0);
  }
  // A request may be in the middle of a reply that had already arrived: once cancel() returns,
  // none of them sends, reads, hands up or logs anything more. Bounded for a thread that is stuck.
  const auto deadline = std::chrono::steady_clock::now() + kCancelWait;
  for (auto& request : requests) {
    // All the requests share one deadline of kCancelWait. A negative remainder is clamped to zero,
    // so the later requests are only checked, not waited for.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (!request->waitUntilRunEnded(std::max(left, std::chrono::milliseconds(0)))) {
      KYN_LOG(0, "HTTP request still running after its cancel, seqNo = {}", request->tag());
    }
  }
}

void KynHttpConnectionV2::finishRequest(bool ok, int32_t seqno, uint32_t datalen) {
  // The state follows the latest outcome: a success sets 2, a failure sets 0.
  connectState_ = ok ? kStateConnected : kStateDisconnected;
  if (ok) {
    // A written packet reports state 2 with the request's packet length; a failed one reports
    // state 3 with length 0.
    notifySendResult(kSendResultSent, static_cast<int32_t>(datalen), seqno);
  } else {
    notifySendResult(kSendResultDropped, 0, seqno);
  }
}

std::string KynHttpConnectionV2::getRemoteIPAddress() {
  std::lock_guard lock(queueMutex_);
  if (realIp_) return *realIp_;
  KYN_LOG(2, "getRemoteIpAddress No Real IP (ip:{})", ip_);
  return ip_;
}

void KynHttpConnectionV2::setConCurrentNum(uint32_t count) {
  // A zero count or the current count changes nothing.
  if (count == 0 || count == conCurrentNum_) return;
  std::lock_guard lock(queueMutex_);
  conCurrentNum_ = count;
  opQueue_->setMaxConcurrentOperationCount(static_cast<int>(count));
}

void KynHttpConnectionV2::changeIpAddr() {
  // Without a real address the URL stays the one that connect() built.
  if (!realIp_) return;
  urlString_ = fmt::format("http://{}:{}", *realIp_, port_);
  KYN_LOG(2, "http urlString change to:{}", urlString_);
}

double KynHttpConnectionV2::configuredReadTimeout() {
  auto parameters = DataStore::sharedInstance()->commonParm();
  int32_t seconds = parameters ? parameters->requestTimeout() : 0;
  // A request time-out below 1 second, or no configuration at all, gives the request's default
  // read timeout.
  return seconds >= 1 ? seconds : KynHttpRequest::kDefaultReadTimeout;
}

// ---- the requests' results (on the sending thread) ----

void KynHttpConnectionV2::didRequestStart(const std::shared_ptr<KynHttpRequest>& request) {
  KYN_LOG(3, "HTTP didRequestStart: seqNo = {}, url = {}", request->tag(), request->urlString());
}

void KynHttpConnectionV2::didRequestConnected(const std::string& address) {
  // On the requests' callback loop, while send() may read the address from another thread.
  std::lock_guard lock(queueMutex_);
  // Only the first non-empty address is kept; later requests do not replace it.
  if (address.empty() || realIp_) return;
  KYN_LOG(2, "http connected ip:{}", address);
  realIp_ = address;
  changeIpAddr();
}

void KynHttpConnectionV2::didReceviedTLVData(const std::shared_ptr<KynData>& data) {
  notifyData(data);
}

void KynHttpConnectionV2::didRequestFinish(const std::shared_ptr<KynHttpRequest>& request) {
  // Keeps this connection alive while the delegate is being notified, even if the delegate
  // releases it.
  auto keepAlive = shared_from_this();
  if (!takeRequest(request)) return;
  // Waiting packets are started before the result is reported, because the request's slot is
  // already free.
  getPacketEnQueue();
  int32_t tag = request->tag();
  uint32_t length = request->packetLength();
  // A cut-up reply was handed to the delegate in pieces as it arrived, so only the send result
  // remains.
  if (request->cutUp()) {
    // Handed up as it arrived.
    finishRequest(true, tag, length);
    return;
  }
  auto body = request->responseData();
  KYN_LOG(3, "HTTP didRequestFinish: dataLength = {}, url = {}, seqNo = {}", body.size(), urlString_, tag);
  finishRequest(true, tag, length);
  // The whole body is delivered as one packet with the request's tag, not in TLV mode, and stamped
  // with the seconds spent receiving it.
  auto data = KynData::dataWithBytes(std::move(body), tag, true, KynData::kTypePacket, 0);
  data->setIsTlvMode(false);
  data->setRecvTime(request->secondsSinceRecvBegin());
  notifyData(data);
}

void KynHttpConnectionV2::didRequestFail(const std::shared_ptr<KynHttpRequest>& request) {
  auto keepAlive = shared_from_this();
  if (!takeRequest(request)) return;
  getPacketEnQueue();
  auto error = request->err();
  KYN_LOG(0, "HTTP didRequestFail: error = {}, seqNo = {}", error ? error->description() : std::string("(null)"),
          request->tag());
  // A failed request is reported as dropped, state 3 with length 0.
  finishRequest(false, request->tag(), 0);
}
