#pragma once
// platform::InputStream: the read side of a socket stream pair.

#include <cstddef>
#include <cstdint>

#include "platform/net/Stream.h"

namespace platform {

class InputStream : public Stream {
 public:
  explicit InputStream(std::shared_ptr<SocketStreamCore> core);
  ~InputStream() override;

  // Copies up to maxLength received bytes; answers the count, 0 at the end of the stream or while
  // nothing is there yet, -1 on a stream in error (or not open).
  int64_t read(uint8_t* buffer, size_t maxLength);
  bool hasBytesAvailable() const;
};

}  // namespace platform
