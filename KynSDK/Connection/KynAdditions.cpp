#include "KynSDK/Connection/KynAdditions.h"

#include "platform/net/InputStream.h"
#include "platform/net/OutputStream.h"

void KynAdditions::getStreamsToHostNamed(const std::string& host, int32_t port,
                                         std::shared_ptr<platform::InputStream>* inputStream,
                                         std::shared_ptr<platform::OutputStream>* outputStream) {
  if (inputStream) inputStream->reset();
  if (outputStream) outputStream->reset();
  if (host.empty() || port < 1 || port > 65535) return;
  platform::Stream::createPairWithSocketToHost(host, port, inputStream, outputStream);
}
