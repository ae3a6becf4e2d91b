/*
 * Builds queued packets whose construction starts a one-shot timer that, after `timeout` seconds,
 * calls `sendTimeout` on the target connection if that connection still exists. Destroying the
 * packet or calling `invalidTimer` cancels the timer, so a packet must be destroyed or invalidated
 * before its timeout fires.
 */
#include "KynSDK/ConnectionMgr/WritePacket.h"

#include "KynSDK/ConnectionMgr/TcpConnection.h"
#include "platform/foundation/Timer.h"

std::shared_ptr<WritePacket> WritePacket::create(platform::Data buffer, double timeout,
                                                 std::weak_ptr<TcpConnection__> target, int32_t tag) {
  return std::make_shared<WritePacket>(std::move(buffer), timeout, std::move(target), tag);
}

WritePacket::WritePacket(platform::Data buffer, double timeout, std::weak_ptr<TcpConnection__> target, int32_t tag)
    : buffer_(std::move(buffer)), tag_(tag), timeout_(timeout), target_(std::move(target)) {
  // The timer captures only a weak copy, so a pending timeout never keeps the connection alive.
  std::weak_ptr<TcpConnection__> weakTarget = target_;
  timer_ = platform::Timer::scheduledSeconds(timeout_, false, [weakTarget] {
    if (auto connection = weakTarget.lock()) connection->sendTimeout();
  });
}

WritePacket::~WritePacket() {
  invalidTimer();
}

void WritePacket::invalidTimer() {
  if (timer_) {
    timer_->invalidate();
    timer_.reset();
  }
}
