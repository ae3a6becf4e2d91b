#pragma once
// The receiver of a stream's events, called on the run loop the stream is scheduled in.

#include <cstdint>

namespace platform {

class Stream;

// Stream events; each call carries exactly one.
enum class StreamEvent : uint32_t {
  None = 0,
  OpenCompleted = 1,
  HasBytesAvailable = 2,
  HasSpaceAvailable = 4,
  ErrorOccurred = 8,
  EndEncountered = 16,
};

class StreamDelegate {
 public:
  virtual ~StreamDelegate() = default;
  // The stream is kept alive for the length of the call; the delegate may close or drop it.
  virtual void stream(Stream& stream, StreamEvent event) = 0;
};

}  // namespace platform
