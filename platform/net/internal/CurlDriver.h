#pragma once
// The thread that runs every asynchronous URL load on one libcurl multi handle. Internal to platform/net.

#include <chrono>
#include <memory>

namespace platform {

class CurlTransfer;

class CurlDriver {
 public:
  // Starts the exchange; its events reach the transfer's sink on the driver thread.
  static void add(std::shared_ptr<CurlTransfer> transfer);
  // Cancels the exchange; nothing more is reported.
  static void remove(const std::shared_ptr<CurlTransfer>& transfer);
  // Stops the driver thread for a process that is leaving (see NetworkEnd.h): no exchange moves or
  // is reported after it; waits up to `limit` for the thread to leave. Nothing when it never started.
  static void stopForExit(std::chrono::milliseconds limit);
};

}  // namespace platform
