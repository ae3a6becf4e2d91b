#pragma once
// platform::AsyncSocket: an asynchronous TCP client socket. Reads and writes are queued with a
// tag and a time-out and complete in order; every event reaches the delegate on the socket's run
// loop (the creating thread's loop unless another is given). Time-outs are timers of that loop,
// so they follow the platform clock. Call the socket from its run loop's thread.
//
// Errors close the socket and are reported once through onSocketDidDisconnectWithError; disconnect()
// closes it without an error and onSocketDidDisconnect follows on the loop. A closed socket can
// connect again.

#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "platform/foundation/Data.h"
#include "platform/net/AsyncSocketDelegate.h"
#include "platform/net/NetError.h"

namespace platform {

class RunLoop;
class Timer;
class TcpChannel;

class AsyncSocket : public std::enable_shared_from_this<AsyncSocket> {
 public:
  static std::shared_ptr<AsyncSocket> create(std::weak_ptr<AsyncSocketDelegate> delegate,
                                             std::shared_ptr<RunLoop> loop = nullptr);
  ~AsyncSocket();
  AsyncSocket(const AsyncSocket&) = delete;
  AsyncSocket& operator=(const AsyncSocket&) = delete;

  void setDelegate(std::weak_ptr<AsyncSocketDelegate> delegate) { delegate_ = std::move(delegate); }
  std::shared_ptr<AsyncSocketDelegate> delegate() const { return delegate_.lock(); }
  std::shared_ptr<RunLoop> runLoop() const;

  // Starts connecting; a time-out of 0 or less waits as long as the system does. Answers false
  // (with the reason in error) when already connected or connecting, or for an empty host or port 0.
  bool connectToHost(const std::string& host, uint16_t port, double timeout, NetError* error = nullptr);

  void writeData(Data data, double timeout, int64_t tag);
  // Exactly length bytes (a length of 0 is ignored).
  void readDataToLength(size_t length, double timeout, int64_t tag);
  // Up to and including the delimiter; with maxLength above 0, failing with ReadMaxedOut when that
  // many bytes arrive without it.
  void readDataToData(Data delimiter, double timeout, int64_t tag, size_t maxLength = 0);
  // Whatever has arrived (at least one byte).
  void readData(double timeout, int64_t tag);

  // Closes at once; queued reads and writes are dropped. Nothing happens when already closed.
  void disconnect();
  // Closes once every queued write has finished.
  void disconnectAfterWriting();

  bool isConnected() const { return state_ == State::Connected; }
  bool isDisconnected() const { return state_ == State::Idle; }
  std::string connectedHost() const;
  uint16_t connectedPort() const;
  uint16_t localPort() const;

 private:
  enum class State { Idle, Connecting, Connected };
  enum class ReadKind { Length, Delimiter, Available };
  struct Read {
    ReadKind kind;
    size_t length;
    Data delimiter;
    double timeout;
    int64_t tag;
  };
  struct Write {
    Data data;
    double timeout;
    int64_t tag;
    uint64_t endOffset = 0;  // in the channel's queued-byte count; 0 until handed over
  };

  AsyncSocket(std::weak_ptr<AsyncSocketDelegate> delegate, std::shared_ptr<RunLoop> loop);
  void handleEvent(uint64_t generation, int type, const NetError& error);
  void scheduleProcessing();
  void processReads();
  void processWrites();
  void handOverWrites();
  void closeWithError(const NetError& error);
  void teardown();
  std::shared_ptr<Timer> makeTimer(double timeout, NetErrorKind kind, uint64_t serial);

  std::weak_ptr<AsyncSocketDelegate> delegate_;
  std::weak_ptr<RunLoop> loop_;
  State state_ = State::Idle;
  uint64_t generation_ = 0;
  std::shared_ptr<TcpChannel> channel_;
  std::string host_;
  uint16_t port_ = 0;
  Data buffer_;
  size_t bufferHead_ = 0;  // bytes at the front of buffer_ already handed to reads
  bool peerClosed_ = false;
  bool disconnectAfterWrites_ = false;
  bool processingScheduled_ = false;
  std::deque<Read> reads_;
  std::deque<Write> writes_;
  bool readStarted_ = false;
  bool writeStarted_ = false;
  uint64_t readSerial_ = 0;
  uint64_t writeSerial_ = 0;
  std::shared_ptr<Timer> connectTimer_;
  std::shared_ptr<Timer> readTimer_;
  std::shared_ptr<Timer> writeTimer_;
};

}  // namespace platform
