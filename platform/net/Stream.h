#pragma once
// platform::Stream: the common part of the socket's read and write streams. A stream is opened,
// scheduled in one run loop (the opening thread's loop unless scheduled elsewhere first) and
// reports its events to its delegate there. The two streams of a socket share one connection;
// the socket closes once both streams are closed or gone.

#include <memory>
#include <mutex>
#include <string>

#include "platform/net/NetError.h"
#include "platform/net/StreamDelegate.h"

namespace platform {

class RunLoop;
class InputStream;
class OutputStream;
class SocketStreamCore;

enum class StreamStatus {
  NotOpen = 0,
  Opening = 1,
  Open = 2,
  Reading = 3,
  Writing = 4,
  AtEnd = 5,
  Closed = 6,
  Error = 7,
};

class Stream : public std::enable_shared_from_this<Stream> {
 public:
  virtual ~Stream();
  Stream(const Stream&) = delete;
  Stream& operator=(const Stream&) = delete;

  // A connected pair of socket streams to host and port (connecting starts when the first of them
  // opens). Both stay empty when the host is empty or the port is outside 1..65535.
  static void createPairWithSocketToHost(const std::string& host, int32_t port, std::shared_ptr<InputStream>* input,
                                         std::shared_ptr<OutputStream>* output);

  void open();
  // No event is reported after close.
  void close();

  void setDelegate(std::weak_ptr<StreamDelegate> delegate);
  std::shared_ptr<StreamDelegate> delegate() const;

  void scheduleInRunLoop(std::shared_ptr<RunLoop> loop);
  void removeFromRunLoop(const std::shared_ptr<RunLoop>& loop);
  // Once connected, the socket is served on the thread of the run loop this stream is scheduled
  // in: that thread waits for it itself and reads it, with no hand-over from the shared I/O
  // thread. For a pair whose streams live on one loop; call after scheduling and before the first
  // open() of the pair.
  void serveSocketOnScheduledRunLoop();

  StreamStatus streamStatus() const;
  // The failure that put the stream in the error status (kind None otherwise).
  NetError streamError() const;

  // The socket's descriptor while connected, -1 otherwise.
  int socketNativeHandle() const;
  // The numeric address of the peer once connected, "" before.
  std::string peerAddress() const;

  // Called by the connection (any thread): a state change and the event that announces it.
  void signal(StreamEvent event, const NetError& error = {});

 protected:
  explicit Stream(std::shared_ptr<SocketStreamCore> core);
  void post(StreamEvent event);
  bool isOutput() const;

  std::shared_ptr<SocketStreamCore> core_;
  mutable std::mutex mutex_;
  StreamStatus status_ = StreamStatus::NotOpen;
  NetError error_;
  std::weak_ptr<StreamDelegate> delegate_;
  std::weak_ptr<RunLoop> loop_;
  uint32_t pending_ = 0;  // events posted and not yet delivered (coalesces repeats)
  bool endDelivered_ = false;

  friend class SocketStreamCore;
  friend class InputStream;
  friend class OutputStream;
};

}  // namespace platform
