/*
 * Builds a queued packet whose one-shot timer, scheduled on the given loop at construction, calls
 * sendTimeout on the target connection. The destructor and invalidTimer stop the timer, and a
 * writer calls invalidTimer when it takes the packet.
 */
#include "KynSDK/Connection/KynWritePacket.h"

#include "KynSDK/Connection/KynConnectionV2.h"
#include "platform/foundation/Timer.h"

std::shared_ptr<KynWritePacket> KynWritePacket::create(platform::Data buffer, double timeout,
                                                       std::weak_ptr<KynConnectionV2> target, int32_t tag,
                                                       std::shared_ptr<platform::RunLoop> loop) {
  return std::make_shared<KynWritePacket>(std::move(buffer), timeout, std::move(target), tag, std::move(loop));
}

KynWritePacket::KynWritePacket(platform::Data buffer, double timeout, std::weak_ptr<KynConnectionV2> target,
                               int32_t tag, std::shared_ptr<platform::RunLoop> loop)
    : buffer_(std::move(buffer)), tag_(tag), timeout_(timeout), target_(std::move(target)) {
  // The timer asks the connection, not the packet: the connection reports its whole queue.
  std::weak_ptr<KynConnectionV2> weakTarget = target_;
  timer_ = platform::Timer::scheduledSeconds(
      timeout_, false,
      [weakTarget] {
        // The target is held weakly, so a timer that fires after the connection is released does
        // nothing.
        if (auto connection = weakTarget.lock()) connection->sendTimeout();
      },
      std::move(loop));
}

KynWritePacket::~KynWritePacket() {
  invalidTimer();
}

void KynWritePacket::invalidTimer() {
  if (timer_) {
    timer_->invalidate();
    timer_.reset();
  }
}
