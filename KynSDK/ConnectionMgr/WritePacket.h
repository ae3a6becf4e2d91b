#pragma once
// WritePacket: one packet waiting in a first-generation TCP transport's queue. Creating it
// schedules a one-shot timer of `timeout` seconds on the calling thread's run loop that tells the
// target connection `sendTimeout`; the timer lives exactly as long as the packet (or until
// invalidTimer).

#include <cstdint>
#include <memory>

#include "platform/foundation/Data.h"

namespace platform {
class Timer;
}

class TcpConnection__;

class WritePacket {
 public:
  static std::shared_ptr<WritePacket> create(platform::Data buffer, double timeout,
                                             std::weak_ptr<TcpConnection__> target, int32_t tag);
  WritePacket(platform::Data buffer, double timeout, std::weak_ptr<TcpConnection__> target, int32_t tag);
  ~WritePacket();
  WritePacket(const WritePacket&) = delete;
  WritePacket& operator=(const WritePacket&) = delete;

  const platform::Data& buffer() const { return buffer_; }
  platform::Data takeBuffer() { return std::move(buffer_); }
  int32_t tag() const { return tag_; }
  double timeout() const { return timeout_; }
  std::shared_ptr<TcpConnection__> target() const { return target_.lock(); }
  void invalidTimer();

 private:
  platform::Data buffer_;
  int32_t tag_;
  double timeout_;
  std::weak_ptr<TcpConnection__> target_;
  std::shared_ptr<platform::Timer> timer_;
};
