/*
 * Implements a queued TCP client on a TcpChannel. connectToHost creates the channel; its events
 * are posted to the socket's run loop and dispatched by handleEvent to processReads and
 * processWrites. Received bytes collect in buffer_, and the head of reads_ completes once its
 * length, its delimiter or any byte is there. Writes go to the channel once connected and complete
 * when the channel's written count reaches their end offset. generation_ changes on every connect
 * and close, and each posted callback and timer checks the generation it was made in, so delegate
 * callbacks may disconnect or reconnect safely mid-loop.
 */
#include "platform/net/AsyncSocket.h"

#include <algorithm>

#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Timer.h"
#include "platform/net/internal/TcpChannel.h"

namespace platform {

// Uses new because the constructor is private; the socket must be owned by a shared_ptr, since
// every callback reaches it through weak_from_this.
std::shared_ptr<AsyncSocket> AsyncSocket::create(std::weak_ptr<AsyncSocketDelegate> delegate,
                                                 std::shared_ptr<RunLoop> loop) {
  // With no loop given, the caller's current run loop is used; only a weak reference is kept, so
  // the socket never keeps its loop alive.
  if (!loop) loop = RunLoop::current();
  return std::shared_ptr<AsyncSocket>(new AsyncSocket(std::move(delegate), std::move(loop)));
}

AsyncSocket::AsyncSocket(std::weak_ptr<AsyncSocketDelegate> delegate, std::shared_ptr<RunLoop> loop)
    : delegate_(std::move(delegate)), loop_(loop) {}

AsyncSocket::~AsyncSocket() {
  // Closes the channel and stops the timers without telling the delegate.
  teardown();
}

std::shared_ptr<RunLoop> AsyncSocket::runLoop() const {
  return loop_.lock();
}

bool AsyncSocket::connectToHost(const std::string& host, uint16_t port, double timeout, NetError* error) {
  if (state_ != State::Idle) {
    if (error) *error = NetError::socket(NetErrorKind::AlreadyConnected);
    return false;
  }
  if (host.empty() || port == 0) {
    if (error) *error = NetError::socket(NetErrorKind::BadArgument, "Invalid host or port");
    return false;
  }
  // All refusals come before any state changes, so a failed call leaves the socket as it was.
  auto loop = loop_.lock();
  if (!loop) {
    if (error) *error = NetError::socket(NetErrorKind::BadArgument, "The socket's run loop is gone");
    return false;
  }
  // Clears what a previous connection left, then bumps the generation so events and timers still
  // queued for that connection are ignored.
  teardown();
  generation_++;
  state_ = State::Connecting;
  buffer_.clear();
  bufferHead_ = 0;
  peerClosed_ = false;
  disconnectAfterWrites_ = false;
  host_ = host;
  port_ = port;
  channel_ = TcpChannel::create();
  std::weak_ptr<AsyncSocket> weak = weak_from_this();
  std::weak_ptr<RunLoop> weakLoop = loop;
  uint64_t generation = generation_;
  // The sink touches no socket state: it posts each event to the run loop with this connection's
  // generation, and drops it when the loop or the socket is gone.
  channel_->setSink([weak, weakLoop, generation](const TcpChannel::Event& event) {
    auto target = weakLoop.lock();
    if (!target) return;
    target->post([weak, generation, type = static_cast<int>(event.type), error = event.error] {
      if (auto self = weak.lock()) self->handleEvent(generation, type, error);
    });
  });
  channel_->connect(host, port);
  // The timer closes with ConnectTimedOut only if this same connection is still connecting when it
  // fires.
  if (timeout > 0) {
    connectTimer_ = Timer::scheduled(
        seconds(timeout), false,
        [weak, generation] {
          auto self = weak.lock();
          if (!self || self->generation_ != generation || self->state_ != State::Connecting) return;
          self->closeWithError(NetError::socket(NetErrorKind::ConnectTimedOut));
        },
        loop);
  }
  if (error) *error = NetError();
  return true;
}

void AsyncSocket::writeData(Data data, double timeout, int64_t tag) {
  // Ignoring empty writes keeps every handed-over write's endOffset above 0, the mark
  // processWrites uses to tell it was handed over.
  if (data.empty()) return;
  writes_.push_back(Write{std::move(data), timeout, tag});
  // Before the connection is up the write only waits in writes_; the Connected event hands it
  // over.
  if (state_ == State::Connected) {
    handOverWrites();
    scheduleProcessing();
  }
}

void AsyncSocket::readDataToLength(size_t length, double timeout, int64_t tag) {
  if (length == 0) return;
  reads_.push_back(Read{ReadKind::Length, length, {}, timeout, tag});
  // Processing is posted, not run here, so the delegate is never called from inside the call that
  // queued the read; before Connected nothing is scheduled.
  scheduleProcessing();
}

void AsyncSocket::readDataToData(Data delimiter, double timeout, int64_t tag, size_t maxLength) {
  if (delimiter.empty()) return;
  reads_.push_back(Read{ReadKind::Delimiter, maxLength, std::move(delimiter), timeout, tag});
  scheduleProcessing();
}

void AsyncSocket::readData(double timeout, int64_t tag) {
  reads_.push_back(Read{ReadKind::Available, 0, {}, timeout, tag});
  scheduleProcessing();
}

void AsyncSocket::scheduleProcessing() {
  // processingScheduled_ folds several requests into one posted pass; the pass and teardown clear
  // it.
  if (state_ != State::Connected || processingScheduled_) return;
  auto loop = loop_.lock();
  if (!loop) return;
  processingScheduled_ = true;
  std::weak_ptr<AsyncSocket> weak = weak_from_this();
  uint64_t generation = generation_;
  loop->post([weak, generation] {
    auto self = weak.lock();
    if (!self || self->generation_ != generation) return;
    self->processingScheduled_ = false;
    self->processReads();
    // Writes run only if no read callback closed or reconnected the socket.
    if (self->generation_ == generation) self->processWrites();
  });
}

void AsyncSocket::handleEvent(uint64_t generation, int type, const NetError& error) {
  if (generation != generation_ || state_ == State::Idle) return;
  // Keeps the socket alive even if a delegate drops its last reference during a callback.
  auto keep = shared_from_this();
  switch (static_cast<TcpChannel::EventType>(type)) {
    case TcpChannel::EventType::Connected: {
      if (state_ != State::Connecting) return;
      if (connectTimer_) connectTimer_->invalidate();
      connectTimer_.reset();
      state_ = State::Connected;
      if (auto d = delegate_.lock()) d->onSocketDidConnectToHost(*this, channel_->peerAddress(), channel_->peerPort());
      // The delegate may have disconnected or reconnected inside its callback; then this pass
      // stops.
      if (generation != generation_ || state_ != State::Connected) return;
      handOverWrites();
      processReads();
      if (generation == generation_) processWrites();
      break;
    }
    case TcpChannel::EventType::BytesAvailable:
      processReads();
      break;
    case TcpChannel::EventType::BytesWritten:
      processWrites();
      break;
    case TcpChannel::EventType::EndOfInput:
      // Reads the remaining bytes can satisfy are delivered first; then the socket closes with
      // ClosedByPeer unless a callback already closed it.
      peerClosed_ = true;
      processReads();
      if (generation == generation_ && state_ != State::Idle)
        closeWithError(NetError::socket(NetErrorKind::ClosedByPeer));
      break;
    case TcpChannel::EventType::Failed:
      closeWithError(error);
      break;
  }
}

// A time-out of 0 or less gives no timer. Each read or write bumps its serial when it starts and
// when it completes, so a stale timer does nothing: a read starting at serial 1 arms a timer for
// 1, completes (2), the next starts (3), and the old timer sees 3.
std::shared_ptr<Timer> AsyncSocket::makeTimer(double timeout, NetErrorKind kind, uint64_t serial) {
  auto loop = loop_.lock();
  if (timeout <= 0 || !loop) return nullptr;
  std::weak_ptr<AsyncSocket> weak = weak_from_this();
  uint64_t generation = generation_;
  return Timer::scheduled(
      seconds(timeout), false,
      [weak, generation, kind, serial] {
        auto self = weak.lock();
        if (!self || self->generation_ != generation || self->state_ == State::Idle) return;
        uint64_t current = kind == NetErrorKind::ReadTimedOut ? self->readSerial_ : self->writeSerial_;
        if (current != serial) return;
        self->closeWithError(NetError::socket(kind));
      },
      loop);
}

void AsyncSocket::processReads() {
  if (state_ != State::Connected) return;
  uint64_t generation = generation_;
  // With a read waiting, take everything received so far (dropping what earlier reads consumed once
  // it is half the buffer). Without one, bytes wait in the connection, which stops reading when full.
  if (size_t n = reads_.empty() ? 0 : channel_->available()) {
    // Example: with 100 bytes buffered and bufferHead_ at 60, the 60 consumed bytes are erased and
    // the head returns to 0 before appending.
    if (bufferHead_ > 0 && bufferHead_ >= buffer_.size() / 2) {
      buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<ptrdiff_t>(bufferHead_));
      bufferHead_ = 0;
    }
    size_t old = buffer_.size();
    buffer_.resize(old + n);
    // The buffer grows by what available() reported, then shrinks to what read actually copied.
    buffer_.resize(old + channel_->read(buffer_.data() + old, n));
  }
  // Each pass completes the head read; the loop stops at the first read the buffer cannot yet
  // satisfy.
  while (!reads_.empty()) {
    Read& read = reads_.front();
    if (!readStarted_) {
      // The read at the head of the queue runs its time-out from now.
      readStarted_ = true;
      readSerial_++;
      readTimer_ = makeTimer(read.timeout, NetErrorKind::ReadTimedOut, readSerial_);
    }
    auto begin = buffer_.begin() + static_cast<ptrdiff_t>(bufferHead_);
    size_t pending = buffer_.size() - bufferHead_;
    size_t take = 0;
    switch (read.kind) {
      case ReadKind::Length:
        if (pending >= read.length) take = read.length;
        break;
      case ReadKind::Available:
        // With nothing pending, take stays 0 and the read waits, so it never completes empty.
        take = pending;
        break;
      case ReadKind::Delimiter: {
        // The search starts at bufferHead_, so consumed bytes never match. take counts through the
        // delimiter: a 2-byte delimiter starting 9 bytes in gives 11, failing a maxLength of 10.
        auto it = std::search(begin, buffer_.end(), read.delimiter.begin(), read.delimiter.end());
        if (it != buffer_.end()) {
          take = static_cast<size_t>(it - begin) + read.delimiter.size();
          if (read.length > 0 && take > read.length) {
            closeWithError(NetError::socket(NetErrorKind::ReadMaxedOut));
            return;
          }
        } else if (read.length > 0 && pending >= read.length) {
          closeWithError(NetError::socket(NetErrorKind::ReadMaxedOut));
          return;
        }
        break;
      }
    }
    if (take == 0) break;
    Data data(begin, begin + static_cast<ptrdiff_t>(take));
    bufferHead_ += take;
    if (bufferHead_ == buffer_.size()) {
      buffer_.clear();
      bufferHead_ = 0;
    }
    // The tag is copied because pop_front destroys the element read refers to; popping before the
    // callback lets the delegate queue the next read.
    int64_t tag = read.tag;
    reads_.pop_front();
    if (readTimer_) readTimer_->invalidate();
    readTimer_.reset();
    readStarted_ = false;
    readSerial_++;
    if (auto d = delegate_.lock()) d->onSocketDidReadData(*this, data, tag);
    // Stops if the callback closed or reconnected the socket.
    if (generation != generation_ || state_ != State::Connected) return;
  }
}

// Records as endOffset the channel's total queued count just after each write: on a count starting
// at 0, writes of 5 and 3 bytes get 5 and 8. Swapping with an empty Data leaves the moved-from
// entry holding nothing.
void AsyncSocket::handOverWrites() {
  for (auto& w : writes_) {
    if (w.endOffset != 0) continue;
    // The channel takes the bytes over: no copy.
    channel_->write(std::move(w.data));
    w.endOffset = channel_->bytesQueued();
    Data().swap(w.data);
  }
}

void AsyncSocket::processWrites() {
  if (state_ != State::Connected) return;
  uint64_t generation = generation_;
  while (!writes_.empty()) {
    Write& write = writes_.front();
    if (!writeStarted_) {
      writeStarted_ = true;
      writeSerial_++;
      writeTimer_ = makeTimer(write.timeout, NetErrorKind::WriteTimedOut, writeSerial_);
    }
    // With endOffsets 5 and 8, a written count of 6 completes the first and leaves the second
    // waiting; a head's time-out starts when it reaches the head.
    if (write.endOffset == 0 || channel_->bytesWritten() < write.endOffset) break;
    int64_t tag = write.tag;
    writes_.pop_front();
    if (writeTimer_) writeTimer_->invalidate();
    writeTimer_.reset();
    writeStarted_ = false;
    writeSerial_++;
    if (auto d = delegate_.lock()) d->onSocketDidWriteData(*this, tag);
    if (generation != generation_ || state_ != State::Connected) return;
  }
  // When disconnectAfterWriting was asked for, finishing the last write closes the socket.
  if (writes_.empty() && disconnectAfterWrites_) disconnect();
}

void AsyncSocket::teardown() {
  // Leaves state_ and generation_ to the caller, and buffer_ to the next connect, which clears it.
  for (auto* timer : {&connectTimer_, &readTimer_, &writeTimer_}) {
    if (*timer) (*timer)->invalidate();
    timer->reset();
  }
  if (channel_) channel_->close();
  channel_.reset();
  reads_.clear();
  writes_.clear();
  readStarted_ = writeStarted_ = false;
  processingScheduled_ = false;
}

void AsyncSocket::closeWithError(const NetError& error) {
  // Returning when idle reports each connection's error at most once; the delegate is called after
  // the state is Idle, so it may connect again from the callback.
  if (state_ == State::Idle) return;
  auto keep = shared_from_this();
  TWYN_LOG_DEBUG("socket to {}:{} closed: {}", host_, port_, error.description());
  teardown();
  generation_++;
  state_ = State::Idle;
  if (auto d = delegate_.lock()) d->onSocketDidDisconnectWithError(*this, error);
}

void AsyncSocket::disconnect() {
  if (state_ == State::Idle) return;
  teardown();
  generation_++;
  state_ = State::Idle;
  auto loop = loop_.lock();
  if (!loop) return;
  std::weak_ptr<AsyncSocket> weak = weak_from_this();
  // Unlike closeWithError, the delegate hears of it later, and not at all if the socket is
  // destroyed first.
  loop->post([weak] {
    auto self = weak.lock();
    if (!self) return;
    if (auto d = self->delegate_.lock()) d->onSocketDidDisconnect(*self);
  });
}

void AsyncSocket::disconnectAfterWriting() {
  if (state_ == State::Idle) return;
  disconnectAfterWrites_ = true;
  // While connecting only the flag is set; once connected, processWrites closes the socket when
  // the queue empties.
  if (state_ == State::Connected && writes_.empty()) disconnect();
}

std::string AsyncSocket::connectedHost() const {
  // Peer and local addresses are answered only while connected; otherwise empty or 0.
  return state_ == State::Connected && channel_ ? channel_->peerAddress() : std::string();
}

uint16_t AsyncSocket::connectedPort() const {
  return state_ == State::Connected && channel_ ? channel_->peerPort() : 0;
}

uint16_t AsyncSocket::localPort() const {
  return state_ == State::Connected && channel_ ? channel_->localPort() : 0;
}

}  // namespace platform
