/*
 * Wraps one accepted socket with blocking, buffered reads and writes shaped by a Fault. Reads pull
 * bytes from the socket through fill into inbox_, and readExactly, readUntil and readSome cut
 * their results from that buffer; readExactlyInto empties the buffer first and then receives
 * straight into the caller's memory. write applies the fault before sending and may close the
 * socket itself. mutex_ guards only fd_ and the condition variable's wait, so interrupt can shut
 * the socket down from another thread while the owning thread is blocked in recv or sleeping;
 * inbox_ and the counters are used without the lock.
 */
#include "devserver/DevConnection.h"

#include <cstring>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

DevConnection::DevConnection(int fd, uint16_t peerPort, Fault fault) : fd_(fd), peerPort_(peerPort), fault_(fault) {}

DevConnection::~DevConnection() {
  closeFd(false);
}

bool DevConnection::isOpen() const {
  std::lock_guard lock(mutex_);
  return fd_ >= 0;
}

// With reset, SO_LINGER on with a zero timeout makes close drop unsent data and send RST instead
// of FIN. fd_ becomes -1 under the lock, so a second call (the destructor after closeWithReset)
// returns at once.
void DevConnection::closeFd(bool reset) {
  std::lock_guard lock(mutex_);
  if (fd_ < 0) return;
  if (reset) {
    linger l{1, 0};
    setsockopt(fd_, SOL_SOCKET, SO_LINGER, &l, sizeof l);
  }
  ::close(fd_);
  fd_ = -1;
}

void DevConnection::interrupt() {
  // The flag is stored before the mutex is taken, so a sleepFor waiter either sees it in its
  // predicate or is already waiting when notify_all runs; the shutdown makes a recv blocked on
  // another thread return.
  interrupted_ = true;
  {
    std::lock_guard lock(mutex_);
    if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
  }
  cv_.notify_all();
}

bool DevConnection::sleepFor(std::chrono::milliseconds d) {
  std::unique_lock lock(mutex_);
  // wait_for with a predicate answers the predicate's value: true when interrupted, which this
  // turns into false; a plain timeout answers true.
  return !cv_.wait_for(lock, d, [this] { return interrupted_.load(); });
}

// The fd is copied under the lock and recv runs without it, so interrupt is never blocked by a
// read. One successful recv (at most 16 KiB) is appended and answers true; end of stream, an error
// or a shut-down socket answers false, and EINTR retries.
bool DevConnection::fill() {
  int fd;
  {
    std::lock_guard lock(mutex_);
    fd = fd_;
  }
  if (fd < 0 || interrupted_.load()) return false;
  uint8_t buffer[16 * 1024];
  for (;;) {
    ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n > 0) {
      inbox_.insert(inbox_.end(), buffer, buffer + n);
      bytesRead_ += static_cast<uint64_t>(n);
      return true;
    }
    if (n < 0 && errno == EINTR) continue;
    return false;
  }
}

std::optional<platform::Data> DevConnection::readExactly(size_t n) {
  // When fill fails part way, the bytes already buffered stay in inbox_; n of 0 returns empty data
  // without touching the socket.
  while (inbox_.size() < n) {
    if (!fill()) return std::nullopt;
  }
  platform::Data out(inbox_.begin(), inbox_.begin() + static_cast<ptrdiff_t>(n));
  inbox_.erase(inbox_.begin(), inbox_.begin() + static_cast<ptrdiff_t>(n));
  return out;
}

std::optional<platform::Data> DevConnection::readUntil(platform::ByteView delimiter, size_t max) {
  if (delimiter.empty()) return std::nullopt;
  size_t searched = 0;
  for (;;) {
    // Each new scan starts delimiter.size() - 1 bytes before the end of the last one, so a
    // delimiter split across two recv calls is still found. Example: 10 bytes scanned for
    // "\r\n\r\n", next scan starts at index 7.
    size_t from = searched >= delimiter.size() ? searched - delimiter.size() + 1 : 0;
    auto it =
        std::search(inbox_.begin() + static_cast<ptrdiff_t>(from), inbox_.end(), delimiter.begin(), delimiter.end());
    if (it != inbox_.end()) {
      size_t end = static_cast<size_t>(it - inbox_.begin()) + delimiter.size();
      // max bounds the result including the delimiter; on any failure the buffered bytes stay in
      // inbox_.
      if (end > max) return std::nullopt;
      platform::Data out(inbox_.begin(), inbox_.begin() + static_cast<ptrdiff_t>(end));
      inbox_.erase(inbox_.begin(), inbox_.begin() + static_cast<ptrdiff_t>(end));
      return out;
    }
    searched = inbox_.size();
    if (searched >= max) return std::nullopt;
    if (!fill()) return std::nullopt;
  }
}

bool DevConnection::readExactlyInto(uint8_t* destination, size_t length) {
  const size_t buffered = std::min(length, inbox_.size());
  if (buffered > 0) {
    std::memcpy(destination, inbox_.data(), buffered);
    inbox_.erase(inbox_.begin(), inbox_.begin() + static_cast<ptrdiff_t>(buffered));
  }
  size_t got = buffered;
  while (got < length) {
    int fd;
    {
      std::lock_guard lock(mutex_);
      fd = fd_;
    }
    // Checked before each recv, so an interrupt ends a long body read between pieces.
    if (fd < 0 || interrupted_.load()) return false;
    ssize_t n = ::recv(fd, destination + got, length - got, 0);
    if (n > 0) {
      got += static_cast<size_t>(n);
      bytesRead_ += static_cast<uint64_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    return false;
  }
  return true;
}

platform::Data DevConnection::readSome(size_t max) {
  // Buffered bytes are returned without waiting; the socket is read only when nothing is buffered.
  if (inbox_.empty() && !fill()) return {};
  size_t n = std::min(max, inbox_.size());
  platform::Data out(inbox_.begin(), inbox_.begin() + static_cast<ptrdiff_t>(n));
  inbox_.erase(inbox_.begin(), inbox_.begin() + static_cast<ptrdiff_t>(n));
  return out;
}

void DevConnection::drain() {
  inbox_.clear();
  while (fill()) inbox_.clear();
}

bool DevConnection::write(platform::ByteView bytes) {
  // Delay sleeps only before the first write of the connection; Drop reports success without
  // sending anything.
  if (fault_.kind == Fault::Kind::Delay && !delayed_) {
    delayed_ = true;
    if (!sleepFor(fault_.delay)) return false;
  }
  if (fault_.kind == Fault::Kind::Drop) return true;
  platform::Data out(bytes.begin(), bytes.end());
  bool closeAfter = false;
  if (fault_.kind == Fault::Kind::Corrupt) {
    for (size_t i = 0; i < out.size(); ++i) {
      // Offsets count across all writes through written_. Example: afterBytes 10, length 2,
      // written_ 8, a 5-byte write flips its bytes 2 and 3, stream offsets 10 and 11.
      uint64_t at = written_ + i;
      if (at >= fault_.afterBytes && at < fault_.afterBytes + fault_.length) out[i] ^= 0xA5;
    }
  } else if (fault_.kind == Fault::Kind::Reset || fault_.kind == Fault::Kind::Fin) {
    // room is what may still be sent before afterBytes. Example: afterBytes 100, written_ 80, a
    // 50-byte write sends 20 and then closes; afterBytes 0 sends nothing and closes on the first
    // write.
    uint64_t room = written_ >= fault_.afterBytes ? 0 : fault_.afterBytes - written_;
    if (out.size() >= room) {
      out.resize(static_cast<size_t>(room));
      closeAfter = true;
    }
  }
  int fd;
  {
    std::lock_guard lock(mutex_);
    fd = fd_;
  }
  size_t done = 0;
  while (fd >= 0 && done < out.size()) {
    // MSG_NOSIGNAL makes a send to a closed peer fail with an error instead of raising SIGPIPE;
    // the loop covers partial sends.
    ssize_t n = ::send(fd, out.data() + done, out.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  written_ += done;
  if (closeAfter) {
    if (fault_.kind == Fault::Kind::Reset) {
      closeWithReset();
    } else {
      closeGracefully();
    }
    return false;
  }
  return fd >= 0;
}

void DevConnection::closeGracefully() {
  int fd;
  {
    std::lock_guard lock(mutex_);
    fd = fd_;
  }
  if (fd < 0) return;
  // Send the FIN first; closing with unread input would turn it into a reset, so read what the
  // peer still sends until it closes too (or a few seconds pass).
  ::shutdown(fd, SHUT_WR);
  uint8_t buffer[4096];
  // Polling in 100 ms steps lets an interrupt end the wait; about fifty steps bound it.
  for (int waited = 0; waited < 5000 && !interrupted_.load(); waited += 100) {
    pollfd p{fd, POLLIN, 0};
    int r = ::poll(&p, 1, 100);
    if (r < 0 && errno != EINTR) break;
    if (r <= 0) continue;
    ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) break;
  }
  closeFd(false);
}

void DevConnection::closeWithReset() {
  closeFd(true);
}
