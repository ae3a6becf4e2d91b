#pragma once
// KynWritePacket: one packet waiting to be written by a connection. Creating it schedules a
// one-shot timer of `timeout` seconds on the given run loop (the connection's own; the calling
// thread's when none is given) that tells the target connection `sendTimeout`; the timer lives exactly as long as the
// packet (or until invalidTimer), so a packet that a writer has taken out of its queue can no longer time out there.

#include <cstdint>
#include <memory>

#include "platform/foundation/Data.h"

namespace platform {
class RunLoop;
class Timer;
}  // namespace platform

class KynConnectionV2;

class KynWritePacket {
 public:
  static std::shared_ptr<KynWritePacket> create(platform::Data buffer, double timeout,
                                                std::weak_ptr<KynConnectionV2> target, int32_t tag,
                                                std::shared_ptr<platform::RunLoop> loop = nullptr);
  KynWritePacket(platform::Data buffer, double timeout, std::weak_ptr<KynConnectionV2> target, int32_t tag,
                 std::shared_ptr<platform::RunLoop> loop = nullptr);
  ~KynWritePacket();
  KynWritePacket(const KynWritePacket&) = delete;
  KynWritePacket& operator=(const KynWritePacket&) = delete;

  const platform::Data& buffer() const { return buffer_; }
  // Hands the bytes over to a writer (the packet keeps none).
  platform::Data takeBuffer() { return std::move(buffer_); }
  int32_t tag() const { return tag_; }
  double timeout() const { return timeout_; }
  std::shared_ptr<KynConnectionV2> target() const { return target_.lock(); }
  // A cleared target makes the timer do nothing.
  void setTarget(std::weak_ptr<KynConnectionV2> target) { target_ = std::move(target); }

  void invalidTimer();

 private:
  platform::Data buffer_;
  int32_t tag_;
  double timeout_;
  std::weak_ptr<KynConnectionV2> target_;
  std::shared_ptr<platform::Timer> timer_;
};
