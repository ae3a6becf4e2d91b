/*
 * Keeps each socket stream's status under its mutex and delivers events to its delegate on the
 * scheduled run loop through post. The connection calls signal from any thread; signal applies the
 * status change, then post coalesces repeated availability events with the pending_ bit mask and
 * queues a closure holding only weak references. That closure rechecks closing, scheduling and
 * status before calling the delegate outside the lock. Both streams share one SocketStreamCore,
 * told of each open and of each release by close or the output destructor.
 */
#include "platform/net/Stream.h"

#include "platform/foundation/RunLoop.h"
#include "platform/net/InputStream.h"
#include "platform/net/OutputStream.h"
#include "platform/net/internal/SocketStreamCore.h"

namespace platform {

void Stream::createPairWithSocketToHost(const std::string& host, int32_t port, std::shared_ptr<InputStream>* input,
                                        std::shared_ptr<OutputStream>* output) {
  // Outputs are cleared first so every early return leaves both empty.
  if (input) input->reset();
  if (output) output->reset();
  if (host.empty() || port < 1 || port > 65535) return;
  auto core = std::make_shared<SocketStreamCore>(host, static_cast<uint16_t>(port));
  auto in = std::make_shared<InputStream>(core);
  auto out = std::make_shared<OutputStream>(core);
  core->attach(in, out);
  if (input) *input = std::move(in);
  if (output) *output = std::move(out);
}

Stream::Stream(std::shared_ptr<SocketStreamCore> core) : core_(std::move(core)) {}

Stream::~Stream() = default;

bool Stream::isOutput() const {
  return dynamic_cast<const OutputStream*>(this) != nullptr;
}

void Stream::open() {
  {
    std::lock_guard lock(mutex_);
    if (status_ != StreamStatus::NotOpen) return;
    status_ = StreamStatus::Opening;
    // A loop chosen by scheduleInRunLoop beforehand is kept; otherwise the opening thread's loop
    // is used.
    if (loop_.expired()) loop_ = RunLoop::current();
  }
  // Called after the lock is released, so the core's reaction does not run under this stream's
  // mutex.
  core_->streamOpened(*this);
}

void Stream::close() {
  {
    std::lock_guard lock(mutex_);
    if (status_ == StreamStatus::Closed) return;
    // A stream closed before it opened gives up its hold on the socket too.
    status_ = StreamStatus::Closed;
    // Events already queued still run, see Closed and return without reaching the delegate.
    pending_ = 0;
  }
  core_->streamReleased();
}

void Stream::setDelegate(std::weak_ptr<StreamDelegate> delegate) {
  std::lock_guard lock(mutex_);
  delegate_ = std::move(delegate);
}

std::shared_ptr<StreamDelegate> Stream::delegate() const {
  std::lock_guard lock(mutex_);
  return delegate_.lock();
}

void Stream::scheduleInRunLoop(std::shared_ptr<RunLoop> loop) {
  std::lock_guard lock(mutex_);
  // A null loop means the caller's current loop.
  loop_ = loop ? loop : RunLoop::current();
}

void Stream::serveSocketOnScheduledRunLoop() {
  std::shared_ptr<RunLoop> loop;
  {
    std::lock_guard lock(mutex_);
    loop = loop_.lock();
  }
  if (loop) core_->channel().serveOnRunLoop(loop);
}

void Stream::removeFromRunLoop(const std::shared_ptr<RunLoop>& loop) {
  std::lock_guard lock(mutex_);
  // Only the loop the stream is on unschedules it; later events find no loop in post and are
  // dropped, and queued ones fail the loop check.
  if (loop_.lock() == loop) loop_.reset();
}

StreamStatus Stream::streamStatus() const {
  std::lock_guard lock(mutex_);
  return status_;
}

NetError Stream::streamError() const {
  std::lock_guard lock(mutex_);
  return error_;
}

int Stream::socketNativeHandle() const {
  return core_->channel().nativeHandle();
}

std::string Stream::peerAddress() const {
  return core_->channel().peerAddress();
}

void Stream::signal(StreamEvent event, const NetError& error) {
  {
    std::lock_guard lock(mutex_);
    // Events for a stream never opened or already closed change nothing and are not posted.
    if (status_ == StreamStatus::NotOpen || status_ == StreamStatus::Closed) return;
    switch (event) {
      case StreamEvent::OpenCompleted:
        // Only Opening moves to Open, so a repeated OpenCompleted is ignored.
        if (status_ != StreamStatus::Opening) return;
        status_ = StreamStatus::Open;
        break;
      case StreamEvent::ErrorOccurred:
        if (status_ == StreamStatus::Error) return;
        status_ = StreamStatus::Error;
        error_ = error;
        break;
      case StreamEvent::EndEncountered:
        // End is reported once and never after an error: EndEncountered after ErrorOccurred leaves
        // the status Error.
        if (endDelivered_ || status_ == StreamStatus::Error) return;
        endDelivered_ = true;
        status_ = StreamStatus::AtEnd;
        break;
      default:
        // Availability events pass only while Open, not once AtEnd or Error.
        if (status_ != StreamStatus::Open) return;
        break;
    }
  }
  post(event);
}

void Stream::post(StreamEvent event) {
  std::shared_ptr<RunLoop> loop;
  {
    std::lock_guard lock(mutex_);
    // Event values are distinct bits (1, 2, 4, 8, 16), so pending_ holds one flag per kind.
    auto bit = static_cast<uint32_t>(event);
    // Availability events are level-like: one undelivered is enough.
    if ((event == StreamEvent::HasBytesAvailable || event == StreamEvent::HasSpaceAvailable) && (pending_ & bit))
      return;
    loop = loop_.lock();
    if (!loop) return;
    // The bit is set only when a loop exists, so a dropped event never blocks a later one.
    pending_ |= bit;
  }
  std::weak_ptr<Stream> weak = weak_from_this();
  loop->post([weak, event, loopWeak = std::weak_ptr<RunLoop>(loop)] {
    auto self = weak.lock();
    if (!self) return;
    std::shared_ptr<StreamDelegate> delegate;
    {
      std::lock_guard lock(self->mutex_);
      // Cleared first, even when delivery is then skipped, so the next event of this kind can be
      // posted again.
      self->pending_ &= ~static_cast<uint32_t>(event);
      if (self->status_ == StreamStatus::Closed) return;
      if (self->loop_.lock() != loopWeak.lock()) return;  // unscheduled meanwhile
      // A stale availability event (bytes taken, or the stream failed) is not delivered.
      if (event == StreamEvent::HasBytesAvailable || event == StreamEvent::HasSpaceAvailable) {
        if (self->status_ != StreamStatus::Open) return;
      }
      delegate = self->delegate_.lock();
    }
    if (!delegate) return;
    // Rechecked outside the lock since the bytes may have been read after posting; the static cast
    // requires that this event is signalled only on an InputStream.
    if (event == StreamEvent::HasBytesAvailable && !static_cast<InputStream&>(*self).hasBytesAvailable()) return;
    // The delegate runs without the mutex, so it may close or drop the stream; self keeps it alive
    // for the call.
    delegate->stream(*self, event);
  });
}

}  // namespace platform
