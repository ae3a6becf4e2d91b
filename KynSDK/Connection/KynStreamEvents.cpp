/*
 * Dispatches each stream event to one handler of the connection, keeping the owner alive for the
 * whole call.
 */
#include "KynSDK/Connection/KynStreamEvents.h"

void KynStreamEvents::stream(platform::Stream& stream, platform::StreamEvent event) {
  // The hold is released only when the switch ends, after the handler has returned.
  auto hold = holdForEvent();
  switch (event) {
    case platform::StreamEvent::OpenCompleted:
      handleStreamOpenCompleted();
      break;
    case platform::StreamEvent::HasBytesAvailable:
      handleStreamBytesAvailable();
      break;
    case platform::StreamEvent::HasSpaceAvailable:
      handleStreamSpaceAvailable();
      break;
    case platform::StreamEvent::ErrorOccurred:
      handleStreamErrorOccurred(stream);
      break;
    case platform::StreamEvent::EndEncountered:
      handleStreamEndEncountered(stream);
      break;
    // Any other event is ignored.
    default:
      break;
  }
}
