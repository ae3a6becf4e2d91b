/*
 * Bounds writes by the bytes the channel has queued but not yet written, so no more than
 * kSendBufferSize bytes wait unsent; the mutex guards only the status check.
 */
#include "platform/net/OutputStream.h"

#include "platform/net/internal/SocketStreamCore.h"

namespace platform {

OutputStream::OutputStream(std::shared_ptr<SocketStreamCore> core) : Stream(std::move(core)) {}

OutputStream::~OutputStream() {
  bool release;
  {
    std::lock_guard lock(mutex_);
    // close() has already released this stream's hold on the socket, so the destructor releases
    // only for a stream never closed, keeping one release per stream.
    release = status_ != StreamStatus::Closed;
  }
  if (release) core_->streamReleased();
}

int64_t OutputStream::write(const uint8_t* buffer, size_t length) {
  {
    std::lock_guard lock(mutex_);
    if (status_ == StreamStatus::Opening) return 0;
    if (status_ != StreamStatus::Open) return -1;
  }
  if (!buffer && length > 0) return -1;
  auto& channel = core_->channel();
  uint64_t pending = channel.bytesQueued() - channel.bytesWritten();
  // Example: 200 KiB pending leaves 56 KiB, so a 100 KiB write takes 57344 bytes and answers that
  // count; 256 KiB or more pending answers 0.
  size_t space = pending >= kSendBufferSize ? 0 : kSendBufferSize - static_cast<size_t>(pending);
  size_t n = std::min(length, space);
  if (n > 0) channel.write(ByteView(buffer, n));
  return static_cast<int64_t>(n);
}

bool OutputStream::hasSpaceAvailable() const {
  {
    std::lock_guard lock(mutex_);
    if (status_ != StreamStatus::Open) return false;
  }
  const auto& channel = core_->channel();
  return channel.bytesQueued() - channel.bytesWritten() < kSendBufferSize;
}

}  // namespace platform
