#pragma once
// KynStreamEvents: the stream delegate of the socket connections: sorts each event of their two
// streams into one handler. The owner stays alive through the handler, since whoever it reports
// to may release it from inside any of them.

#include <memory>

#include "platform/net/Stream.h"
#include "platform/net/StreamDelegate.h"

class KynStreamEvents : public platform::StreamDelegate {
 public:
  void stream(platform::Stream& stream, platform::StreamEvent event) final;

 protected:
  // The owner, held while one event is handled.
  virtual std::shared_ptr<void> holdForEvent() = 0;
  virtual void handleStreamOpenCompleted() = 0;
  virtual void handleStreamBytesAvailable() = 0;
  virtual void handleStreamSpaceAvailable() = 0;
  virtual void handleStreamErrorOccurred(platform::Stream& stream) = 0;
  virtual void handleStreamEndEncountered(platform::Stream& stream) = 0;
};
