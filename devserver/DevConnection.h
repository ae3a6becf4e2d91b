#pragma once
// One accepted connection of a devserver, used with blocking calls on the server's own thread for
// that connection. Writes go through the connection's Fault (delay, corruption, closing early).

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "devserver/Fault.h"
#include "platform/foundation/Data.h"

class DevConnection {
 public:
  DevConnection(int fd, uint16_t peerPort, Fault fault);
  ~DevConnection();
  DevConnection(const DevConnection&) = delete;
  DevConnection& operator=(const DevConnection&) = delete;

  // Exactly n bytes; absent when the peer closes (or the connection breaks) first.
  std::optional<platform::Data> readExactly(size_t n);
  // Up to and including the delimiter; absent at the end of input or when max bytes pass without it.
  std::optional<platform::Data> readUntil(platform::ByteView delimiter, size_t max = 1 << 20);
  // What arrives next (at most max bytes); empty at the end of input.
  platform::Data readSome(size_t max = 64 * 1024);
  // Exactly `length` bytes into the caller's buffer: what is buffered first, then straight from the
  // socket (for long bodies: no intermediate copies); false when the peer closes first.
  bool readExactlyInto(uint8_t* destination, size_t length);
  // Reads and discards until the peer closes or the server stops.
  void drain();

  // Answers false when the bytes could not all be written (peer gone, or the fault closed early).
  bool write(platform::ByteView bytes);
  bool write(const std::string& text) { return write(platform::dataFromString(text)); }

  // FIN: the peer reads to the end of what was written, then sees the end of the stream.
  void closeGracefully();
  // RST: the peer's next read or write fails with a connection reset.
  void closeWithReset();
  bool isOpen() const;

  uint16_t peerPort() const { return peerPort_; }
  // Everything read from the peer so far.
  uint64_t bytesRead() const { return bytesRead_; }
  const Fault& fault() const { return fault_; }

  // From another thread: wakes blocked calls so the connection ends (server stop).
  void interrupt();
  // Sleeps for d unless interrupted; answers false when interrupted.
  bool sleepFor(std::chrono::milliseconds d);

 private:
  bool fill();
  void closeFd(bool reset);

  mutable std::mutex mutex_;
  std::condition_variable cv_;
  int fd_;
  uint16_t peerPort_;
  Fault fault_;
  std::atomic<bool> interrupted_{false};
  bool delayed_ = false;
  platform::Data inbox_;
  uint64_t bytesRead_ = 0;
  uint64_t written_ = 0;
};
