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
  // Takes as many bytes of the open file from `offset` as fit, in order with the bytes written
  // before them; the kernel sends them from the file when nothing is queued ahead. Answers the
  // count taken (less than what fits only when the file ends first; 0 when full), -1 as write().
  int64_t writeFile(int fileFd, int64_t offset, size_t length);
  bool hasSpaceAvailable() const;
};

}  // namespace platform
