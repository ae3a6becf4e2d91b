#pragma once
// KynAdditions: the stream-pair factory the TCP connections open their sockets with.

#include <cstdint>
#include <memory>
#include <string>

namespace platform {
class InputStream;
class OutputStream;
}  // namespace platform

struct KynAdditions {
  // A connected (not yet opened) pair of socket streams to host and port. With no host, or a port
  // outside 1..65535, both out arguments stay empty; either out argument may be null.
  static void getStreamsToHostNamed(const std::string& host, int32_t port,
                                    std::shared_ptr<platform::InputStream>* inputStream,
                                    std::shared_ptr<platform::OutputStream>* outputStream);
};
