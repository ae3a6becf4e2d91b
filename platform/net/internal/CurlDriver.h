#pragma once
// The thread that runs every asynchronous URL load on one libcurl multi handle. Internal to platform/net.

#include <memory>

namespace platform {

class CurlTransfer;

class CurlDriver {
 public:
  // Starts the exchange; its events reach the transfer's sink on the driver thread.
  static void add(std::shared_ptr<CurlTransfer> transfer);
  // Cancels the exchange; nothing more is reported.
  static void remove(const std::shared_ptr<CurlTransfer>& transfer);
};

}  // namespace platform
