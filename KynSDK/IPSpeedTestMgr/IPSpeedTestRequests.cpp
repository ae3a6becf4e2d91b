#include "KynSDK/IPSpeedTestMgr/IPSpeedTestRequests.h"

#include <mutex>

namespace {
std::mutex gIPSpeedTestRequestsMutex;
std::shared_ptr<IPSpeedTestRequests> gRequests;
}  // namespace

std::shared_ptr<IPSpeedTestRequests> IPSpeedTestRequests::current() {
  std::lock_guard lock(gIPSpeedTestRequestsMutex);
  if (!gRequests) gRequests = std::make_shared<IPSpeedTestRequests>();
  return gRequests;
}

void IPSpeedTestRequests::install(std::shared_ptr<IPSpeedTestRequests> requests) {
  std::lock_guard lock(gIPSpeedTestRequestsMutex);
  gRequests = std::move(requests);
}
