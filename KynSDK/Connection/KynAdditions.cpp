/*
 * Small static helpers that the TCP connections use: they create a socket stream pair, attach a
 * stream to the calling thread's run loop and open it, and detach and close it again. Both
 * openStream and releaseStream use the current run loop, so a stream is released on the thread
 * that opened it.
 */
#include "KynSDK/Connection/KynAdditions.h"

#include "platform/foundation/RunLoop.h"
#include "platform/net/InputStream.h"
#include "platform/net/OutputStream.h"
#include "platform/net/Stream.h"

void KynAdditions::getStreamsToHostNamed(const std::string& host, int32_t port,
                                         std::shared_ptr<platform::InputStream>* inputStream,
                                         std::shared_ptr<platform::OutputStream>* outputStream) {
  // The out arguments are cleared first, so every early return leaves them empty.
  if (inputStream) inputStream->reset();
  if (outputStream) outputStream->reset();
  if (host.empty() || port < 1 || port > 65535 || (!inputStream && !outputStream)) return;
  platform::Stream::createPairWithSocketToHost(host, port, inputStream, outputStream);
}

void KynAdditions::openStream(const std::shared_ptr<platform::Stream>& stream,
                              std::weak_ptr<platform::StreamDelegate> delegate) {
  stream->setDelegate(std::move(delegate));
  stream->scheduleInRunLoop(platform::RunLoop::current());
  // The connection's thread waits for its socket itself: a reply wakes it directly.
  stream->serveSocketOnScheduledRunLoop();
  // The stream is opened only after its delegate and run loop are set, so its first events reach
  // the delegate.
  stream->open();
}

bool KynAdditions::releaseStream(const std::shared_ptr<platform::Stream>& stream) {
  // A null stream counts as released and live.
  if (!stream) return true;
  // The delegate is detached first, so nothing the close causes reaches it.
  stream->setDelegate({});
  auto status = stream->streamStatus();
  // The status is read before close() changes it. Reading and writing also count as live.
  bool live = status == platform::StreamStatus::Opening || status == platform::StreamStatus::Open ||
              status == platform::StreamStatus::Reading || status == platform::StreamStatus::Writing;
  stream->close();
  stream->removeFromRunLoop(platform::RunLoop::current());
  return live;
}
