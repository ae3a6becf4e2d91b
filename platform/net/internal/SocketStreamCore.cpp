/*
 * Couples one input stream and one output stream to a single TcpChannel and turns the channel's
 * events into stream events. attach stores weak references to both streams and installs a sink
 * that holds the core only weakly, so a channel event that arrives after the core is gone is
 * dropped. The first streamOpened starts the connect, and later opens replay the state reached so
 * far. mutex_ guards state_, failure_ and inputEnded_, but stream signals are sent only after the
 * lock is released. The channel closes once both streams are released or the core is destroyed.
 */
#include "platform/net/internal/SocketStreamCore.h"

#include "platform/net/InputStream.h"
#include "platform/net/OutputStream.h"

namespace platform {

SocketStreamCore::SocketStreamCore(std::string host, uint16_t port)
    : host_(std::move(host)), port_(port), channel_(TcpChannel::create()) {}

SocketStreamCore::~SocketStreamCore() {
  // Closes the channel even while streams are still open. If streamReleased already closed it,
  // close returns at once on its own closed_ flag.
  channel_->close();
}

void SocketStreamCore::attach(const std::shared_ptr<InputStream>& input, const std::shared_ptr<OutputStream>& output) {
  input_ = input;
  output_ = output;
  // The sink captures a weak pointer because the core owns the channel that holds the sink, so a
  // strong capture would keep the core alive. shared_from_this needs the core to be owned by a
  // shared_ptr before attach is called.
  std::weak_ptr<SocketStreamCore> weak = shared_from_this();
  channel_->setSink([weak](const TcpChannel::Event& event) {
    if (auto self = weak.lock()) self->handle(event);
  });
}

void SocketStreamCore::streamOpened(Stream& stream) {
  State state;
  NetError failure;
  bool ended;
  {
    std::lock_guard lock(mutex_);
    // Only the first stream to open starts the connect. It gets OpenCompleted later from
    // handle(Connected), so nothing is signalled here.
    if (state_ == State::Idle) {
      state_ = State::Connecting;
      channel_->connect(host_, port_);
      return;
    }
    // These values are copied under the lock so the signals below are sent without holding mutex_.
    state = state_;
    failure = failure_;
    ended = inputEnded_;
  }
  // While Connecting nothing is signalled: handle(Connected) will reach both streams. A late
  // stream gets the events it missed: space for an output stream, and for an input stream either
  // bytes already buffered or an end already seen.
  if (state == State::Connected) {
    stream.signal(StreamEvent::OpenCompleted);
    if (stream.isOutput()) {
      stream.signal(StreamEvent::HasSpaceAvailable);
    } else if (channel_->available() > 0) {
      stream.signal(StreamEvent::HasBytesAvailable);
    } else if (ended) {
      stream.signal(StreamEvent::EndEncountered);
    }
  } else if (state == State::Failed) {
    stream.signal(StreamEvent::ErrorOccurred, failure);
  }
}

void SocketStreamCore::streamReleased() {
  bool close;
  {
    std::lock_guard lock(mutex_);
    // liveStreams_ starts at 2, one for each stream of the pair. A release that takes it from 2 to
    // 1 keeps the socket open, and one from 1 to 0 closes it. Any further release finds state_
    // already Closed and does nothing.
    close = --liveStreams_ <= 0 && state_ != State::Closed;
    if (close) state_ = State::Closed;
  }
  if (close) channel_->close();
}

void SocketStreamCore::handle(const TcpChannel::Event& event) {
  auto input = input_.lock();
  auto output = output_.lock();
  switch (event.type) {
    case TcpChannel::EventType::Connected: {
      {
        std::lock_guard lock(mutex_);
        // A connect outcome that arrives after a close or a failure is ignored.
        if (state_ != State::Connecting) return;
        state_ = State::Connected;
      }
      if (input) input->signal(StreamEvent::OpenCompleted);
      if (output) {
        output->signal(StreamEvent::OpenCompleted);
        output->signal(StreamEvent::HasSpaceAvailable);
      }
      break;
    }
    case TcpChannel::EventType::BytesAvailable:
      if (input) input->signal(StreamEvent::HasBytesAvailable);
      break;
    case TcpChannel::EventType::BytesWritten:
      // Space is reported only while the bytes handed to the channel but not yet taken by the
      // kernel (queued minus written) stay under kSendBufferSize.
      if (output && channel_->bytesQueued() - channel_->bytesWritten() < OutputStream::kSendBufferSize)
        output->signal(StreamEvent::HasSpaceAvailable);
      break;
    case TcpChannel::EventType::EndOfInput: {
      {
        std::lock_guard lock(mutex_);
        inputEnded_ = true;
      }
      // With bytes still unread, the end is announced once the reader has taken them.
      if (input && channel_->atEnd()) input->signal(StreamEvent::EndEncountered);
      break;
    }
    case TcpChannel::EventType::Failed: {
      {
        std::lock_guard lock(mutex_);
        // Only the first failure is passed on, and none is passed on after the core closed.
        if (state_ == State::Closed || state_ == State::Failed) return;
        state_ = State::Failed;
        failure_ = event.error;
      }
      if (input) input->signal(StreamEvent::ErrorOccurred, event.error);
      if (output) output->signal(StreamEvent::ErrorOccurred, event.error);
      break;
    }
  }
}

}  // namespace platform
