/*
 * Keeps the strategy processors in a map by reply command behind a mutex. The singleton lives in a
 * file-scope unique_ptr created on first use. resetForTesting empties the map but keeps the
 * instance, so references returned earlier stay valid.
 */
#include "crashreport/strategy/AnaStrategyProcessFactory.h"

namespace {
std::mutex gAnaStrategyProcessFactoryInstanceMutex;
std::unique_ptr<AnaStrategyProcessFactory> gAnaStrategyProcessFactoryInstance;
}  // namespace

AnaStrategyProcessFactory& AnaStrategyProcessFactory::sharedInstance() {
  std::lock_guard lock(gAnaStrategyProcessFactoryInstanceMutex);
  if (!gAnaStrategyProcessFactoryInstance) gAnaStrategyProcessFactoryInstance = std::make_unique<AnaStrategyProcessFactory>();
  return *gAnaStrategyProcessFactoryInstance;
}

void AnaStrategyProcessFactory::resetForTesting() {
  std::lock_guard lock(gAnaStrategyProcessFactoryInstanceMutex);
  if (gAnaStrategyProcessFactoryInstance) {
    // Lock order is the singleton mutex first, then the instance mutex that registProcesser and
    // getProcesserForKey take.
    std::lock_guard inner(gAnaStrategyProcessFactoryInstance->mutex_);
    gAnaStrategyProcessFactoryInstance->processers_.clear();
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
  // An unknown key yields nullptr.
  return it == processers_.end() ? nullptr : it->second;
}
