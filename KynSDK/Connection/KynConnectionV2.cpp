/*
 * Shared behaviour of the connection transports. It owns the queue of waiting packets, reporting
 * that queue as dropped or timed out, forwarding events to a weakly held delegate, binding to the
 * owner's run loop, and the configured send time-out. The queue, the real address and the owner
 * loop are guarded by the recursive queueMutex_. The transports take that mutex too, and they call
 * the notify helpers from their own paths.
 */
#include "KynSDK/Connection/KynConnectionV2.h"

#include "KynSDK/Configuration/CommonParameter.h"
#include "KynSDK/Configuration/DataStore.h"
#include "KynSDK/Connection/KynWritePacket.h"
#include "KynSDK/KSLogger/KynLogger.h"
#include "platform/foundation/RunLoop.h"

KynConnectionV2::KynConnectionV2() = default;

KynConnectionV2::~KynConnectionV2() {
  // The delegate is dropped first, so the packets cleared here are never reported. Only their
  // timers are stopped.
  delegate_.reset();
  std::lock_guard lock(queueMutex_);
  for (auto& packet : writeQueue_) packet->invalidTimer();
  writeQueue_.clear();
  realIp_.reset();
}

void KynConnectionV2::connect(const std::string&, int32_t, int32_t) {}

int32_t KynConnectionV2::send(platform::Data, int32_t) {
  return 0;
}

void KynConnectionV2::DisConnect() {
  KYN_LOG(2, "DisConnect Unsend packet count = {}", requestCount());
  reportQueue(kSendResultDropped);
}

void KynConnectionV2::sendTimeout() {
  KYN_LOG(0, "Unsent packet count = {}", requestCount());
  reportQueue(kSendResultTimedOut);
}

int32_t KynConnectionV2::requestCount() const {
  std::lock_guard lock(queueMutex_);
  return static_cast<int32_t>(writeQueue_.size());
}

std::string KynConnectionV2::getRemoteIPAddress() {
  return ip_;
}

std::deque<int32_t> KynConnectionV2::writeQueueTags() const {
  std::lock_guard lock(queueMutex_);
  std::deque<int32_t> tags;
  for (const auto& packet : writeQueue_) tags.push_back(packet->tag());
  return tags;
}

// A missing configuration, or a time-out below 1 second, gives kDefaultSendTimeout, which is 20.
int32_t KynConnectionV2::configuredSendTimeout() {
  auto parameters = DataStore::sharedInstance()->commonParm();
  int32_t seconds = parameters ? parameters->sendTimeout() : 0;
  return seconds >= 1 ? seconds : kDefaultSendTimeout;
}

void KynConnectionV2::bindToCurrentLoop() {
  std::lock_guard lock(queueMutex_);
  ownerLoop_ = platform::RunLoop::current();
}

std::shared_ptr<platform::RunLoop> KynConnectionV2::ownerLoop() const {
  std::lock_guard lock(queueMutex_);
  return ownerLoop_.lock();
}

bool KynConnectionV2::onOwnerLoop() const {
  auto loop = ownerLoop();
  // With no loop bound, or once the bound loop is gone, any thread counts as the owner.
  return !loop || loop->isCurrent();
}

void KynConnectionV2::reportQueue(int32_t state) {
  // Taken out first: packets that the delegate sends meanwhile join a fresh queue.
  std::deque<std::shared_ptr<KynWritePacket>> packets;
  {
    std::lock_guard lock(queueMutex_);
    packets.swap(writeQueue_);
  }
  // Every timer is stopped before the first report, so no timer can fire and empty the queue again
  // while the reports run.
  for (auto& packet : packets) packet->invalidTimer();
  // Each packet is reported with length 0 and its own tag, outside the lock.
  for (auto& packet : packets) notifySendResult(state, 0, packet->tag());
}

void KynConnectionV2::notifyState(int32_t oldState, int32_t newState, int32_t errCode,
                                  const std::optional<std::string>& msg) {
  // The delegate is locked for each call. Once it is gone the event is dropped without notice.
  if (auto d = delegate_.lock()) d->NotifyOldState(*this, oldState, newState, errCode, msg);
}

void KynConnectionV2::notifyData(const std::shared_ptr<KynData>& data) {
  if (auto d = delegate_.lock()) d->NotifyKynData(*this, data);
}

void KynConnectionV2::notifySendResult(int32_t state, int32_t length, int32_t tag) {
  if (auto d = delegate_.lock()) d->NotifySendResultState(*this, state, length, tag);
}
