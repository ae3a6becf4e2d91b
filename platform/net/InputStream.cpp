/*
 * Reads straight from the shared core's channel once the stream is open; status_ is checked under
 * mutex_, but the channel is used after the lock is dropped.
 */
#include "platform/net/InputStream.h"

#include "platform/net/internal/SocketStreamCore.h"

namespace platform {

InputStream::InputStream(std::shared_ptr<SocketStreamCore> core) : Stream(std::move(core)) {}

InputStream::~InputStream() {
  // The core hears of the release only for a stream not yet closed, after the lock is dropped.
  bool release;
  {
    std::lock_guard lock(mutex_);
    release = status_ != StreamStatus::Closed;
  }
  if (release) core_->streamReleased();
}

int64_t InputStream::read(uint8_t* buffer, size_t maxLength) {
  {
    std::lock_guard lock(mutex_);
    switch (status_) {
      case StreamStatus::Open:
        break;
      case StreamStatus::Opening:
      case StreamStatus::AtEnd:
        return 0;
      default:
        return -1;
    }
  }
  if (!buffer) return -1;
  auto& channel = core_->channel();
  size_t n = channel.read(buffer, maxLength);
  // Reaching the channel's end signals EndEncountered, yet this call still answers the bytes it
  // copied.
  if (channel.atEnd()) signal(StreamEvent::EndEncountered);
  return static_cast<int64_t>(n);
}

bool InputStream::hasBytesAvailable() const {
  {
    std::lock_guard lock(mutex_);
    if (status_ != StreamStatus::Open) return false;
  }
  return core_->channel().available() > 0;
}

}  // namespace platform
