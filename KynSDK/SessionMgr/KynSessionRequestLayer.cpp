#include "KynSDK/SessionMgr/KynSessionRequestLayer.h"

#include <mutex>

namespace {
std::mutex gMutex;
std::shared_ptr<KynSessionRequestLayer> gLayer;
}  // namespace

std::shared_ptr<KynSessionRequestLayer> KynSessionRequestLayer::current() {
  std::lock_guard lock(gMutex);
  if (!gLayer) gLayer = std::make_shared<KynSessionRequestLayer>();
  return gLayer;
}

void KynSessionRequestLayer::install(std::shared_ptr<KynSessionRequestLayer> layer) {
  std::lock_guard lock(gMutex);
  gLayer = std::move(layer);
}
