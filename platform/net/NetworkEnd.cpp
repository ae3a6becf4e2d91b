/*
 * Ends the network layer at exit: CurlDriver stops first, then IoService, each bounded by limit.
 */
#include "platform/net/NetworkEnd.h"

#include "platform/net/internal/CurlDriver.h"
#include "platform/net/internal/IoService.h"

namespace platform {

void stopNetworkForExit(std::chrono::milliseconds limit) {
  CurlDriver::stopForExit(limit);
  IoService::stopForExit(limit);
}

}  // namespace platform
