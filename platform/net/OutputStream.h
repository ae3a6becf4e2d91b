#pragma once
// platform::OutputStream: the write side of a socket stream pair. Writes take what fits in the
// stream's send buffer and answer at once; HasSpaceAvailable follows when the socket has taken
// the bytes.

#include <cstddef>
#include <cstdint>

#include "platform/net/Stream.h"

namespace platform {

class OutputStream : public Stream {
 public:
  static constexpr size_t kSendBufferSize = 256 * 1024;

  explicit OutputStream(std::shared_ptr<SocketStreamCore> core);
  ~OutputStream() override;

  // Takes as many bytes as fit; answers the count (0 when full), -1 on a stream in error or not open.
  int64_t write(const uint8_t* buffer, size_t length);
  bool hasSpaceAvailable() const;
};

}  // namespace platform
