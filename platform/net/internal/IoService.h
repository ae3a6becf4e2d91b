#pragma once
// The one shared I/O thread of the network layer: an Asio io_context run by a thread of its own.
// Socket and resolver work runs there and posts its results to the owning run loops.
// Internal: include only from .cpp files of platform/net (keeps Asio out of public headers).

#include <asio/io_context.hpp>
#include <chrono>

namespace platform {

class IoService {
 public:
  // The shared context; its thread starts on first use and runs for the life of the process.
  static asio::io_context& context();
  // True on the I/O thread.
  static bool isIoThread();
  // Stops the thread for a process that is leaving (see NetworkEnd.h); waits up to `limit` for the
  // handler it runs to return. Nothing when the thread never started.
  static void stopForExit(std::chrono::milliseconds limit);
};

}  // namespace platform
