#pragma once
// Feeds a devserver's serve() the bytes of one client connection: the bytes are written into one
// end of a socket pair, whose writing side is then closed, while serve() reads the other end as an
// accepted connection. The client end reads the answers until the server closes, so that the
// server never blocks on a full socket.

#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <thread>

#include "devserver/DevConnection.h"
#include "devserver/Fault.h"

template <typename Serve>
void serveFuzzConnection(const uint8_t* data, size_t size, Serve&& serve) {
  static const bool ignoresBrokenPipes = [] {
    std::signal(SIGPIPE, SIG_IGN);
    return true;
  }();
  (void)ignoresBrokenPipes;
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) return;
  std::thread client([fd = fds[0], data, size] {
    size_t written = 0;
    while (written < size) {
      const ssize_t n = ::write(fd, data + written, size - written);
      if (n <= 0) break;
      written += static_cast<size_t>(n);
    }
    ::shutdown(fd, SHUT_WR);
    char sink[4096];
    while (::read(fd, sink, sizeof sink) > 0) {
    }
    ::close(fd);
  });
  {
    DevConnection connection(fds[1], 1, Fault{});
    serve(connection);
  }
  client.join();
}
