/*
 * Implements TcpChannel in two modes that share one inbound buffer and one outbound queue, both
 * guarded by Impl::mutex. By default the Asio socket lives on the shared I/O thread: connect
 * resolves or parses the host, then connected() starts a read loop (startRead) and a write loop
 * (startWrite), each of which re-arms itself from its completion. When the channel is served on a
 * run loop, serveConnected takes the descriptor from Asio and registers it as a loop source;
 * serve, readServed and flushServed then do non-blocking recv and send on that loop's thread, and
 * updateServedEventsLocked keeps the polled events in step. writeFrom first tries a direct
 * non-blocking send from the caller's thread. Every event leaves through emit, which stays silent
 * after close().
 */
#include "platform/net/internal/TcpChannel.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <asio/connect.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/post.hpp>
#include <asio/write.hpp>
#include <cerrno>
#include <deque>
#include <mutex>

#include "platform/foundation/NetworkSandbox.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/internal/IoService.h"

namespace platform {

struct TcpChannel::Impl {
  explicit Impl(asio::io_context& io) : socket(io), resolver(io) {}

  // I/O thread only.
  asio::ip::tcp::socket socket;
  asio::ip::tcp::resolver resolver;
  // A single 64 KiB receive buffer, filled by async_read_some or recv and copied into inbound
  // under the mutex.
  std::array<uint8_t, 64 * 1024> readBuffer{};
  bool reading = false;

  // Shared with the owner; under mutex.
  mutable std::mutex mutex;
  Sink sink;
  // inbound[inboundHead..] holds the bytes read() has not yet taken. The prefix already taken
  // stays in place and is dropped lazily.
  Data inbound;
  size_t inboundHead = 0;
  bool eof = false;
  // Set when unread bytes reach kHighWater. read() clears it once they fall below half of that.
  bool readPaused = false;
  // Chunks in write order. The front chunk may already be partly sent.
  std::deque<Data> outbound;
  bool writing = false;  // the I/O thread is writing a chunk
  std::string peerAddress;
  uint16_t peerPort = 0;
  uint16_t localPort = 0;

  // Served on a run loop (under mutex): the loop, the socket taken from Asio once connected, and
  // the loop's source for it with the events asked of it.
  bool served = false;
  std::weak_ptr<RunLoop> loop;
  // The descriptor released from Asio, now owned by the channel. It is closed by close() or by the
  // destructor.
  int servedFd = -1;
  uint64_t sourceId = 0;
  short sourceEvents = 0;
  bool servedDead = false;  // failed: nothing more is waited for

  size_t inboundSize() const { return inbound.size() - inboundHead; }

  void appendInbound(const uint8_t* bytes, size_t n) {
    // Drop what the owner already took before growing the buffer.
    if (inboundHead > 0 && inboundHead >= inbound.size() / 2) {
      // The buffer is compacted only once the taken prefix is at least half of it, which keeps
      // erases rare. With 100 bytes held and the head at 60, the first 60 are dropped; with the
      // head at 40 nothing moves and the vector just grows.
      inbound.erase(inbound.begin(), inbound.begin() + static_cast<ptrdiff_t>(inboundHead));
      inboundHead = 0;
    }
    inbound.insert(inbound.end(), bytes, bytes + n);
  }
};

std::shared_ptr<TcpChannel> TcpChannel::create() {
  // The constructor is private, so every channel is owned by a shared_ptr, which connect, read,
  // write and close rely on through shared_from_this.
  return std::shared_ptr<TcpChannel>(new TcpChannel());
}

// Binds the socket and resolver to the shared I/O context, whose thread starts on first use.
TcpChannel::TcpChannel() : impl_(std::make_unique<Impl>(IoService::context())) {}

TcpChannel::~TcpChannel() {
  // Handlers hold a reference while they run, so only the I/O thread or an idle channel gets here.
  std::error_code ec;
  impl_->socket.close(ec);
  // A served channel that was never closed still holds its loop source and descriptor, so they are
  // released here.
  if (impl_->sourceId != 0) {
    if (auto loop = impl_->loop.lock()) loop->removeSource(impl_->sourceId);
  }
  if (impl_->servedFd >= 0) ::close(impl_->servedFd);
}

void TcpChannel::setSink(Sink sink) {
  std::lock_guard lock(impl_->mutex);
  impl_->sink = std::move(sink);
}

void TcpChannel::serveOnRunLoop(const std::shared_ptr<RunLoop>& loop) {
  std::lock_guard lock(impl_->mutex);
  // A null loop turns serving off.
  impl_->served = loop != nullptr;
  impl_->loop = loop;
}

void TcpChannel::updateServedEventsLocked() {
  // There is nothing to update until serveConnected has registered the source.
  if (impl_->sourceId == 0) return;
  short events = 0;
  if (!impl_->servedDead) {
    // Reading is waited for until end of input or a pause, and writing only while bytes are
    // queued. A dead socket waits for nothing.
    if (!impl_->eof && !impl_->readPaused) events |= POLLIN;
    if (!impl_->outbound.empty()) events |= POLLOUT;
  }
  // Skips the loop call when the mask has not changed, for example POLLIN|POLLOUT kept while the
  // queue stays non-empty.
  if (events == impl_->sourceEvents) return;
  impl_->sourceEvents = events;
  if (auto loop = impl_->loop.lock()) loop->setSourceEvents(impl_->sourceId, events);
}

void TcpChannel::serve(short revents) {
  if (closed_.load()) return;
  // Queued bytes are flushed before reading. POLLHUP and POLLERR go to readServed, whose recv then
  // reports the end or the error.
  if (revents & POLLOUT) flushServed();
  if (revents & (POLLIN | POLLHUP | POLLERR)) readServed();
}

void TcpChannel::readServed() {
  ssize_t n = 0;
  int error = 0;
  {
    std::lock_guard lock(impl_->mutex);
    if (closed_.load() || impl_->servedFd < 0 || impl_->servedDead || impl_->eof || impl_->readPaused) return;
    // MSG_DONTWAIT keeps the loop thread from blocking if the readiness it was told about no
    // longer holds.
    n = ::recv(impl_->servedFd, impl_->readBuffer.data(), impl_->readBuffer.size(), MSG_DONTWAIT);
    if (n > 0) {
      impl_->appendInbound(impl_->readBuffer.data(), static_cast<size_t>(n));
      if (impl_->inboundSize() >= kHighWater) impl_->readPaused = true;
    } else if (n == 0) {
      impl_->eof = true;
    } else {
      error = errno;
      // A spurious wake-up or an interrupted call changes nothing and leaves the polled events as
      // they were.
      if (error == EAGAIN || error == EWOULDBLOCK || error == EINTR) return;
      impl_->servedDead = true;
    }
    // The mask is updated before the event goes out, so POLLIN is already dropped after end of
    // input, a pause or a failure.
    updateServedEventsLocked();
  }
  // Events are emitted only after the lock is released, because the sink may call available(),
  // atEnd() or read(), which take the same mutex.
  if (n > 0) {
    emit({EventType::BytesAvailable, {}});
  } else if (n == 0) {
    emit({EventType::EndOfInput, {}});
  } else {
    fail(NetError::fromSystem(std::error_code(error, std::system_category())));
  }
}

void TcpChannel::flushServed() {
  size_t sent = 0;
  int error = 0;
  {
    std::lock_guard lock(impl_->mutex);
    if (closed_.load() || impl_->servedFd < 0 || impl_->servedDead) return;
    // Sends chunks in order until the queue is empty, the kernel takes only part of a chunk, or
    // send would block.
    while (!impl_->outbound.empty()) {
      Data& front = impl_->outbound.front();
      // MSG_NOSIGNAL turns a write to a closed peer into an EPIPE error instead of a signal.
      ssize_t n = ::send(impl_->servedFd, front.data(), front.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
      if (n < 0) {
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
          error = errno;
          impl_->servedDead = true;
        }
        break;
      }
      sent += static_cast<size_t>(n);
      // A partial send, say 30000 of 65536 bytes, leaves the other 35536 at the front and stops,
      // since the socket is full.
      if (static_cast<size_t>(n) < front.size()) {
        front.erase(front.begin(), front.begin() + n);
        break;
      }
      impl_->outbound.pop_front();
    }
    updateServedEventsLocked();
  }
  // One BytesWritten covers every chunk sent in this pass.
  if (sent > 0) {
    written_ += sent;
    emit({EventType::BytesWritten, {}});
  }
  if (error != 0) fail(NetError::fromSystem(std::error_code(error, std::system_category())));
}

void TcpChannel::emit(const Event& event) {
  // The sink is copied under the lock and called without it, so close() can clear it concurrently
  // and the sink can call back into the channel.
  if (closed_.load()) return;
  Sink sink;
  {
    std::lock_guard lock(impl_->mutex);
    sink = impl_->sink;
  }
  if (sink) sink(event);
}

void TcpChannel::fail(const NetError& error) {
  if (closed_.load()) return;
  // The channel is marked not connected before the failure is reported, so startWrite and
  // writeFrom stop using the socket.
  connected_ = false;
  emit({EventType::Failed, error});
}

namespace {

// The endpoint's address as text (an IPv4-mapped IPv6 address as the IPv4 one).
std::string numericAddress(const asio::ip::tcp::endpoint& endpoint) {
  auto addr = endpoint.address();
  if (addr.is_v6() && addr.to_v6().is_v4_mapped()) addr = asio::ip::make_address_v4(asio::ip::v4_mapped, addr.to_v6());
  return addr.to_string();
}

}  // namespace

void TcpChannel::connect(const std::string& name, uint16_t port) {
  // Every posted handler holds self, so the channel outlives each pending Asio operation.
  auto self = shared_from_this();
  // NetworkSandbox may redirect the name to its loopback address or mark it as never resolving.
  // Both checks run on the caller's thread, and a name that never resolves fails on the I/O thread
  // with host_not_found.
  const std::string host = NetworkSandbox::routesToLoopback(name.c_str()) ? NetworkSandbox::kLoopbackAddress : name;
  const bool notFound = NetworkSandbox::neverResolves(name.c_str());
  asio::post(IoService::context(), [self, host, port, notFound] {
    if (self->closed_.load()) return;
    if (notFound) {
      self->fail(NetError::fromSystem(asio::error::host_not_found));
      return;
    }
    // A numeric address needs no resolving (the resolver's own thread and look-ups cost more than
    // the connect on loopback): it is the one endpoint a look-up would give.
    std::error_code numeric;
    const auto address = asio::ip::make_address(host, numeric);
    if (!numeric) {
      const asio::ip::tcp::endpoint endpoint(address, port);
      self->impl_->socket.async_connect(endpoint, [self, endpoint](const std::error_code& ec) {
        self->connected(ec, numericAddress(endpoint), endpoint.port());
      });
      return;
    }
    // Otherwise the resolver looks the name up and async_connect tries each resulting endpoint in
    // turn. The endpoint it hands back is the one that connected.
    self->impl_->resolver.async_resolve(
        host, std::to_string(port), [self](const std::error_code& ec, asio::ip::tcp::resolver::results_type results) {
          if (self->closed_.load()) return;
          if (ec) {
            self->fail(NetError::fromSystem(ec));
            return;
          }
          asio::async_connect(self->impl_->socket, results,
                              [self](const std::error_code& ec2, const asio::ip::tcp::endpoint& endpoint) {
                                self->connected(ec2, numericAddress(endpoint), endpoint.port());
                              });
        });
  });
}

void TcpChannel::connected(const std::error_code& ec, const std::string& peerAddress, uint16_t peerPort) {
  if (closed_.load()) return;
  if (ec) {
    fail(NetError::fromSystem(ec));
    return;
  }
  std::error_code ignored;
  // Disables Nagle's algorithm. A failure here or in local_endpoint is ignored, and in that case
  // localPort is left as 0.
  impl_->socket.set_option(asio::ip::tcp::no_delay(true), ignored);
  auto local = impl_->socket.local_endpoint(ignored);
  {
    std::lock_guard lock(impl_->mutex);
    impl_->peerAddress = peerAddress;
    impl_->peerPort = peerPort;
    impl_->localPort = local.port();
  }
  // A served channel is handed to its loop and is not driven from the I/O thread.
  if (serveConnected()) return;
  // Once fd_ and connected_ are set, writeFrom can send straight on the descriptor from any
  // thread.
  fd_ = impl_->socket.native_handle();
  connected_ = true;
  // Connected is emitted before the read loop starts, so BytesAvailable can never come before it.
  emit({EventType::Connected, {}});
  startRead();
  startWrite();
}

bool TcpChannel::serveConnected() {
  std::shared_ptr<RunLoop> loop;
  {
    std::lock_guard lock(impl_->mutex);
    if (!impl_->served) return false;
    loop = impl_->loop.lock();
    if (!loop) return false;
    // Asio lets go of the socket: its I/O thread no longer hears of it.
    std::error_code ec;
    const int fd = impl_->socket.release(ec);
    // If Asio cannot give up the descriptor, the channel stays on the I/O thread.
    if (ec || fd < 0) return false;
    impl_->servedFd = fd;
    fd_ = fd;
    connected_ = true;
  }
  // Announced before the loop can read: bytes reported before the streams open would be lost.
  emit({EventType::Connected, {}});
  std::lock_guard lock(impl_->mutex);
  // close() may have run while the sink handled Connected. In that case no source is added.
  if (closed_.load() || impl_->servedFd < 0) return true;
  std::weak_ptr<TcpChannel> weak = shared_from_this();
  // POLLIN is asked for at once, and POLLOUT only if writes were queued before the connect
  // finished.
  short events = POLLIN;
  if (!impl_->outbound.empty()) events |= POLLOUT;
  impl_->sourceEvents = events;
  // The source holds the channel only weakly, so a registered callback does not keep the channel
  // alive.
  impl_->sourceId = loop->addSource(impl_->servedFd, events, [weak](short revents) {
    if (auto self = weak.lock()) self->serve(revents);
  });
  return true;
}

void TcpChannel::startRead() {
  // reading prevents two async_read_some calls at once. It is touched only on the I/O thread.
  if (closed_.load() || impl_->reading) return;
  {
    std::lock_guard lock(impl_->mutex);
    // No read is started while paused or after end of input. read() posts startRead again once the
    // buffer drains.
    if (impl_->eof || impl_->readPaused) return;
  }
  impl_->reading = true;
  auto self = shared_from_this();
  impl_->socket.async_read_some(asio::buffer(impl_->readBuffer), [self](const std::error_code& ec, size_t n) {
    self->impl_->reading = false;
    if (self->closed_.load()) return;
    if (n > 0) {
      {
        std::lock_guard lock(self->impl_->mutex);
        auto& in = self->impl_->inbound;
        // Drop what the owner already took before growing the buffer.
        if (self->impl_->inboundHead > 0 && self->impl_->inboundHead >= in.size() / 2) {
          in.erase(in.begin(), in.begin() + static_cast<ptrdiff_t>(self->impl_->inboundHead));
          self->impl_->inboundHead = 0;
        }
        in.insert(in.end(), self->impl_->readBuffer.begin(),
                  self->impl_->readBuffer.begin() + static_cast<ptrdiff_t>(n));
        // Pausing at kHighWater (4 MiB) ends the read loop until read() resumes it.
        if (self->impl_->inboundSize() >= kHighWater) self->impl_->readPaused = true;
      }
      // Bytes that arrive together with an error are reported before the error.
      self->emit({EventType::BytesAvailable, {}});
    }
    if (ec) {
      // eof is the peer's FIN and becomes EndOfInput; any other error becomes a failure. Either
      // one ends the read loop.
      if (ec == asio::error::eof) {
        {
          std::lock_guard lock(self->impl_->mutex);
          self->impl_->eof = true;
        }
        self->emit({EventType::EndOfInput, {}});
      } else {
        self->fail(NetError::fromSystem(ec));
      }
      return;
    }
    self->startRead();
  });
}

size_t TcpChannel::available() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->inboundSize();
}

size_t TcpChannel::read(uint8_t* buffer, size_t max) {
  bool resume = false;
  size_t n;
  {
    std::lock_guard lock(impl_->mutex);
    // With 10 unread bytes and max 4, four bytes are copied and the head moves on by 4.
    n = std::min(max, impl_->inboundSize());
    if (n > 0) {
      std::copy_n(impl_->inbound.begin() + static_cast<ptrdiff_t>(impl_->inboundHead), n, buffer);
      impl_->inboundHead += n;
      // Once everything has been taken, the buffer is emptied outright rather than waiting for
      // compaction.
      if (impl_->inboundHead == impl_->inbound.size()) {
        impl_->inbound.clear();
        impl_->inboundHead = 0;
      }
    }
    // Reading resumes only below half of kHighWater (2 MiB), so it does not flip on and off with
    // every small read. On the I/O thread the read loop restarts through a posted startRead, while
    // a served channel just asks its loop for POLLIN again.
    if (impl_->readPaused && impl_->inboundSize() < kHighWater / 2) {
      impl_->readPaused = false;
      resume = !impl_->served;
      if (impl_->served) updateServedEventsLocked();
    }
  }
  if (resume && !closed_.load()) {
    auto self = shared_from_this();
    asio::post(IoService::context(), [self] { self->startRead(); });
  }
  return n;
}

bool TcpChannel::atEnd() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->eof && impl_->inboundSize() == 0;
}

void TcpChannel::write(ByteView bytes) {
  writeFrom(bytes, nullptr);
}

void TcpChannel::write(Data&& bytes) {
  // The view is taken before the move. writeFrom moves from bytes only for the part it has to
  // queue.
  writeFrom(ByteView(bytes), &bytes);
}

void TcpChannel::writeFrom(ByteView bytes, Data* owned) {
  // Empty writes and writes after close are dropped without being counted.
  if (bytes.empty() || closed_.load()) return;
  // queued_ counts bytes as soon as they are handed in, before any of them are sent.
  queued_ += bytes.size();
  size_t sent = 0;
  bool queued = false;
  {
    std::lock_guard lock(impl_->mutex);
    // With nothing ahead of them, the bytes go straight to the socket from the calling thread
    // (without waiting); only what the socket does not take at once goes through the I/O thread.
    // The socket closes on the I/O thread under this lock, after closed_ is set.
    const int fd = fd_.load();
    if (!impl_->writing && impl_->outbound.empty() && connected_.load() && !closed_.load() && fd >= 0) {
      // The send is non-blocking: a full socket returns at once, and the whole buffer is then
      // queued.
      ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
      if (n > 0) sent = static_cast<size_t>(n);
    }
    if (sent < bytes.size()) {
      Data rest;
      if (owned) {
        // Owned bytes are trimmed by what was sent and then moved into the queue rather than
        // copied.
        if (sent > 0) owned->erase(owned->begin(), owned->begin() + static_cast<ptrdiff_t>(sent));
        rest = std::move(*owned);
      } else {
        rest.assign(bytes.begin() + static_cast<ptrdiff_t>(sent), bytes.end());
      }
      impl_->outbound.push_back(std::move(rest));
      // Served on a loop: its thread writes the rest once the socket takes more.
      queued = !impl_->served;
      if (impl_->served) updateServedEventsLocked();
    }
  }
  if (sent > 0) {
    written_ += sent;
    emit({EventType::BytesWritten, {}});
  }
  // Only a channel on the I/O thread posts startWrite. It does nothing while a chunk is in flight
  // or before the connect, and connected() calls it once connected.
  if (!queued) return;
  auto self = shared_from_this();
  asio::post(IoService::context(), [self] { self->startWrite(); });
}

void TcpChannel::startWrite() {
  if (closed_.load() || !connected_.load()) return;
  // The chunk is shared with the completion handler, so its bytes stay alive until async_write
  // finishes.
  auto chunk = std::make_shared<Data>();
  {
    std::lock_guard lock(impl_->mutex);
    // Taking one chunk at a time keeps the bytes in order, because async_write finishes a whole
    // chunk before the next is taken.
    if (impl_->writing || impl_->outbound.empty()) return;
    *chunk = std::move(impl_->outbound.front());
    impl_->outbound.pop_front();
    impl_->writing = true;
  }
  auto self = shared_from_this();
  asio::async_write(impl_->socket, asio::buffer(*chunk), [self, chunk](const std::error_code& ec, size_t n) {
    {
      std::lock_guard lock(self->impl_->mutex);
      self->impl_->writing = false;
    }
    if (self->closed_.load()) return;
    // n is counted even on error, since those bytes did reach the kernel.
    self->written_ += n;
    if (ec) {
      self->fail(NetError::fromSystem(ec));
      return;
    }
    self->emit({EventType::BytesWritten, {}});
    // Moves on to the next queued chunk. The loop ends on an empty queue, and writeFrom posts
    // startWrite again later.
    self->startWrite();
  });
}

void TcpChannel::close() {
  // exchange makes close idempotent: only the first call tears anything down.
  if (closed_.exchange(true)) return;
  connected_ = false;
  fd_ = -1;
  {
    std::lock_guard lock(impl_->mutex);
    // With the sink cleared and emit checking closed_, no event follows close.
    impl_->sink = nullptr;
    impl_->outbound.clear();
    if (impl_->sourceId != 0) {
      if (auto loop = impl_->loop.lock()) loop->removeSource(impl_->sourceId);
      impl_->sourceId = 0;
    }
    // A served descriptor is closed here on the caller's thread. The Asio socket, if still open,
    // is closed below on the I/O thread where it lives.
    if (impl_->servedFd >= 0) {
      ::shutdown(impl_->servedFd, SHUT_RDWR);
      ::close(impl_->servedFd);
      impl_->servedFd = -1;
    }
  }
  auto self = shared_from_this();
  asio::post(IoService::context(), [self] {
    std::error_code ec;
    // Cancels a pending look-up, whose handler then sees closed_ and returns.
    self->impl_->resolver.cancel();
    // Under the lock: a writer on another thread may be using the descriptor.
    std::lock_guard lock(self->impl_->mutex);
    if (self->impl_->socket.is_open()) {
      self->impl_->socket.shutdown(asio::ip::tcp::socket::shutdown_both, ec);
      self->impl_->socket.close(ec);
    }
  });
}

std::string TcpChannel::peerAddress() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->peerAddress;
}

uint16_t TcpChannel::peerPort() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->peerPort;
}

uint16_t TcpChannel::localPort() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->localPort;
}

}  // namespace platform
