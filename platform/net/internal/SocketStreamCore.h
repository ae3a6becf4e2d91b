#pragma once
// The connection shared by the two streams of a socket stream pair. Internal to platform/net.

#include <memory>
#include <mutex>
#include <string>

#include "platform/net/NetError.h"
#include "platform/net/internal/TcpChannel.h"

namespace platform {

class Stream;
class InputStream;
class OutputStream;

class SocketStreamCore : public std::enable_shared_from_this<SocketStreamCore> {
 public:
  SocketStreamCore(std::string host, uint16_t port);
  ~SocketStreamCore();

  void attach(const std::shared_ptr<InputStream>& input, const std::shared_ptr<OutputStream>& output);

  // A stream opened: connecting starts with the first; later ones catch up with the state.
  void streamOpened(Stream& stream);
  // A stream closed or went away; the socket closes after the last one.
  void streamReleased();

  TcpChannel& channel() { return *channel_; }
  const TcpChannel& channel() const { return *channel_; }

 private:
  enum class State { Idle, Connecting, Connected, Failed, Closed };
  void handle(const TcpChannel::Event& event);

  std::string host_;
  uint16_t port_;
  std::shared_ptr<TcpChannel> channel_;
  std::mutex mutex_;
  State state_ = State::Idle;
  NetError failure_;
  bool inputEnded_ = false;
  int liveStreams_ = 2;
  std::weak_ptr<InputStream> input_;
  std::weak_ptr<OutputStream> output_;
};

}  // namespace platform
