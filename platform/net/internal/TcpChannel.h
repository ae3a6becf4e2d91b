#pragma once
// One TCP connection driven by the shared I/O thread: resolves and connects, keeps reading into an
// inbound buffer (pausing above a high-water mark), writes queued bytes in order and reports what
// happened to a sink. Bytes written with nothing queued ahead of them go to the socket at once
// from the writer's thread (which then also reports them written); the rest is written by the
// I/O thread. The sink runs on the I/O thread, or on the writer's thread for bytes written at
// once; the socket stream pair and AsyncSocket forward its events to their own run loops. A
// channel served on a run loop (serveOnRunLoop) leaves the I/O thread once connected: that
// loop's thread waits for the socket itself, reads it and writes what the kernel did not take at
// once, and the sink runs there. Internal to platform/net; free of Asio.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

#include "platform/foundation/Data.h"
#include "platform/net/NetError.h"

namespace platform {

class RunLoop;

class TcpChannel : public std::enable_shared_from_this<TcpChannel> {
 public:
  enum class EventType { Connected, BytesAvailable, BytesWritten, EndOfInput, Failed };
  struct Event {
    EventType type;
    NetError error;  // Failed only
  };
  using Sink = std::function<void(const Event&)>;

  static constexpr size_t kHighWater = 4 * 1024 * 1024;

  static std::shared_ptr<TcpChannel> create();
  ~TcpChannel();

  // Set before connect(); called on the I/O thread.
  void setSink(Sink sink);
  // Set before connect(): once connected, the socket is served on this loop's thread (see above).
  void serveOnRunLoop(const std::shared_ptr<RunLoop>& loop);
  // Starts resolving and connecting; the outcome arrives as Connected or Failed.
  void connect(const std::string& host, uint16_t port);

  // Bytes received and not yet taken.
  size_t available() const;
  // Takes up to max bytes; answers the count.
  size_t read(uint8_t* buffer, size_t max);
  // The peer closed its side and every received byte has been taken.
  bool atEnd() const;

  // Queues bytes for writing (before the connection is up too).
  // Bytes that the socket takes at once go straight from the caller's buffer; only the rest is
  // copied (or, given owned bytes, moved) into the queue.
  void write(ByteView bytes);
  void write(Data&& bytes);
  // Bytes given to write() and bytes the kernel has taken, since creation.
  uint64_t bytesQueued() const { return queued_.load(); }
  uint64_t bytesWritten() const { return written_.load(); }

  // Closes the socket (FIN); no event follows.
  void close();
  bool isClosed() const { return closed_.load(); }

  bool isConnected() const { return connected_.load(); }
  std::string peerAddress() const;
  uint16_t peerPort() const;
  uint16_t localPort() const;
  // The socket's descriptor while connected, -1 otherwise.
  int nativeHandle() const { return fd_.load(); }

  struct Impl;

 private:
  void writeFrom(ByteView bytes, Data* owned);
  // On the I/O thread: the connect finished (with an error, or to the peer's numeric address).
  void connected(const std::error_code& ec, const std::string& peerAddress, uint16_t peerPort);
  TcpChannel();
  void emit(const Event& event);
  void startRead();
  void startWrite();
  void fail(const NetError& error);
  // Served on a run loop (on its thread): the socket is ready.
  void serve(short revents);
  void readServed();
  void flushServed();
  // Asks the loop for the events the channel waits for now; under impl_->mutex.
  void updateServedEventsLocked();
  // On the I/O thread once connected: hands a channel served on a run loop to it (false when
  // the channel is not served on one).
  bool serveConnected();

  std::unique_ptr<Impl> impl_;
  std::atomic<uint64_t> queued_{0};
  std::atomic<uint64_t> written_{0};
  std::atomic<bool> closed_{false};
  std::atomic<bool> connected_{false};
  std::atomic<int> fd_{-1};
};

}  // namespace platform
