/*
 * Holds the single process-wide IPSpeedTestRequests behind a mutex: current() builds a default
 * one, whose methods send nothing, when none is installed, and install() replaces it (null too, so
 * the next current() builds a fresh default).
 */
#include "KynSDK/IPSpeedTestMgr/IPSpeedTestRequests.h"

#include <mutex>

#include "platform/foundation/Immortal.h"

namespace {
std::mutex gIPSpeedTestRequestsMutex;
// Never destroyed: threads may still use it while the process exits.
constinit platform::Immortal<std::shared_ptr<IPSpeedTestRequests>> gRequestsHolder;
constinit std::shared_ptr<IPSpeedTestRequests>& gRequests = *gRequestsHolder;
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
