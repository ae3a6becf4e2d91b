#pragma once
// StreamPeerAddress: the numeric address of the peer of a socket input stream, read from the
// stream's native socket, with the reason when it cannot be read (for the caller's log).

#include <memory>
#include <string>

namespace platform {
class InputStream;
}

struct StreamPeerAddress {
  enum class Failure {
    None,
    NoStream,        // no input stream
    NotOpen,         // the stream is not open, reading or writing (status holds its status)
    NoNativeData,    // the stream has no native socket
    NoNativeHandle,  // the native socket has no peer
  };
  struct Result {
    Failure failure = Failure::None;
    int status = 0;
    std::string address;
  };

  static Result read(const std::shared_ptr<platform::InputStream>& input);
};
