/*
 * Keeps one process-wide request layer behind a mutex; current() and install() both lock it, so a
 * swap never races a read.
 */
#include "KynSDK/SessionMgr/KynSessionRequestLayer.h"

#include <mutex>

#include "platform/foundation/Immortal.h"

namespace {
std::mutex gMutex;
// Never destroyed: threads may still use it while the process exits.
constinit platform::Immortal<std::shared_ptr<KynSessionRequestLayer>> gLayerHolder;
constinit std::shared_ptr<KynSessionRequestLayer>& gLayer = *gLayerHolder;
}  // namespace

std::shared_ptr<KynSessionRequestLayer> KynSessionRequestLayer::current() {
  std::lock_guard lock(gMutex);
  // Built on first use, and built again after install(nullptr) empties the slot.
  if (!gLayer) gLayer = std::make_shared<KynSessionRequestLayer>();
  return gLayer;
}

void KynSessionRequestLayer::install(std::shared_ptr<KynSessionRequestLayer> layer) {
  std::lock_guard lock(gMutex);
  gLayer = std::move(layer);
}
