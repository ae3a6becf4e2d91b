#pragma once
// KynAdditions: the stream-pair factory the TCP connections open their sockets with, and how
// they attach and release those streams.

#include <cstdint>
#include <memory>
#include <string>

namespace platform {
class InputStream;
class OutputStream;
class Stream;
class StreamDelegate;
}  // namespace platform

struct KynAdditions {
  // A connected (not yet opened) pair of socket streams to host and port. With no host, or a port
  // outside 1..65535, both out arguments stay empty; either out argument may be null (both: nothing
  // is made).
  static void getStreamsToHostNamed(const std::string& host, int32_t port,
                                    std::shared_ptr<platform::InputStream>* inputStream,
                                    std::shared_ptr<platform::OutputStream>* outputStream);
  // Gives the stream its delegate, schedules it in the current run loop and opens it.
  static void openStream(const std::shared_ptr<platform::Stream>& stream,
                         std::weak_ptr<platform::StreamDelegate> delegate);
  // Detaches the delegate, closes the stream and takes it off the current run loop. Answers
  // false when the stream was neither opening nor open (it is closed all the same); true for
  // none.
  static bool releaseStream(const std::shared_ptr<platform::Stream>& stream);
};
