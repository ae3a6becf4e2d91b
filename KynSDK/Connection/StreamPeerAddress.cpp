/*
 * Reads the peer's numeric address from a socket input stream in stages and stops at the first one
 * that fails, naming it in Result: no stream, a status other than open, reading or writing (the
 * status is kept), no native socket handle, or getpeername or inet_ntop failing. Only IPv4 and
 * IPv6 peers are formatted; any other address family counts as a failure.
 */
#include "KynSDK/Connection/StreamPeerAddress.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include "platform/net/InputStream.h"

StreamPeerAddress::Result StreamPeerAddress::read(const std::shared_ptr<platform::InputStream>& input) {
  Result result;
  if (!input) {
    result.failure = Failure::NoStream;
    return result;
  }
  auto status = input->streamStatus();
  result.status = static_cast<int>(status);
  if (status != platform::StreamStatus::Open && status != platform::StreamStatus::Reading &&
      status != platform::StreamStatus::Writing) {
    result.failure = Failure::NotOpen;
    return result;
  }
  int fd = input->socketNativeHandle();
  if (fd < 0) {
    result.failure = Failure::NoNativeData;
    return result;
  }
  // sockaddr_storage is large enough for either family; getpeername fills it and sets length.
  sockaddr_storage storage{};
  socklen_t length = sizeof storage;
  if (getpeername(fd, reinterpret_cast<sockaddr*>(&storage), &length) != 0) {
    result.failure = Failure::NoNativeHandle;
    return result;
  }
  char text[INET6_ADDRSTRLEN] = {0};
  const void* raw = nullptr;
  if (storage.ss_family == AF_INET) {
    raw = &reinterpret_cast<sockaddr_in*>(&storage)->sin_addr;
  } else if (storage.ss_family == AF_INET6) {
    raw = &reinterpret_cast<sockaddr_in6*>(&storage)->sin6_addr;
  }
  if (!raw || !inet_ntop(storage.ss_family, raw, text, sizeof text)) {
    result.failure = Failure::NoNativeHandle;
    return result;
  }
  result.address = text;
  return result;
}
