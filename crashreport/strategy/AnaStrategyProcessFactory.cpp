#include "crashreport/strategy/AnaStrategyProcessFactory.h"

namespace {
std::mutex gInstanceMutex;
std::unique_ptr<AnaStrategyProcessFactory> gInstance;
}  // namespace

AnaStrategyProcessFactory& AnaStrategyProcessFactory::sharedInstance() {
  std::lock_guard lock(gInstanceMutex);
  if (!gInstance) gInstance = std::make_unique<AnaStrategyProcessFactory>();
  return *gInstance;
}

void AnaStrategyProcessFactory::resetForTesting() {
  std::lock_guard lock(gInstanceMutex);
  if (gInstance) {
    std::lock_guard inner(gInstance->mutex_);
    gInstance->processers_.clear();
  }
}

bool AnaStrategyProcessFactory::registProcesser(const std::shared_ptr<AnaStrategyProcesser>& processer) {
  if (!processer) return false;
  std::lock_guard lock(mutex_);
  processers_[processer->getProcesserKey()] = processer;
  return true;
}

std::shared_ptr<AnaStrategyProcesser> AnaStrategyProcessFactory::getProcesserForKey(int32_t key) const {
  std::lock_guard lock(mutex_);
  auto it = processers_.find(key);
  return it == processers_.end() ? nullptr : it->second;
}
