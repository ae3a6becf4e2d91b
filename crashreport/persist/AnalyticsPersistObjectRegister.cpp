/*
 * Keeps one process-wide map from persist type key to the factory that makes objects of that type.
 * The map is created lazily on the first sharedInstance call under a file-level mutex. Each
 * registration, lookup and listing then locks the instance's own mutex. resetForTesting empties
 * the map but keeps the same instance, so references already handed out stay valid.
 */
#include "crashreport/persist/AnalyticsPersistObjectRegister.h"

namespace {
std::mutex gAnalyticsPersistObjectRegisterInstanceMutex;
std::unique_ptr<AnalyticsPersistObjectRegister> gAnalyticsPersistObjectRegisterInstance;
}  // namespace

AnalyticsPersistObjectRegister& AnalyticsPersistObjectRegister::sharedInstance() {
  std::lock_guard lock(gAnalyticsPersistObjectRegisterInstanceMutex);
  if (!gAnalyticsPersistObjectRegisterInstance) gAnalyticsPersistObjectRegisterInstance = std::make_unique<AnalyticsPersistObjectRegister>();
  return *gAnalyticsPersistObjectRegisterInstance;
}

void AnalyticsPersistObjectRegister::resetForTesting() {
  std::lock_guard lock(gAnalyticsPersistObjectRegisterInstanceMutex);
  if (gAnalyticsPersistObjectRegisterInstance) {
    // The file-level mutex is taken before the instance mutex; any other code holding both must
    // use the same order.
    std::lock_guard inner(gAnalyticsPersistObjectRegisterInstance->mutex_);
    gAnalyticsPersistObjectRegisterInstance->types_.clear();
  }
}

bool AnalyticsPersistObjectRegister::registPersisteObjectType(Factory factory, int32_t key) {
  // An empty factory is refused before any lock is taken.
  if (!factory) return false;
  std::lock_guard lock(mutex_);
  // emplace leaves an existing entry untouched, so a second registration of the same key returns
  // false and the first factory stays.
  return types_.emplace(key, std::move(factory)).second;
}

AnalyticsPersistObjectRegister::Factory AnalyticsPersistObjectRegister::getPersistObjectType(int32_t key) const {
  std::lock_guard lock(mutex_);
  auto it = types_.find(key);
  // An unknown key yields an empty Factory, which callers must test before calling it.
  return it == types_.end() ? Factory() : it->second;
}

std::vector<int32_t> AnalyticsPersistObjectRegister::getRegistedTypes() const {
  std::lock_guard lock(mutex_);
  std::vector<int32_t> keys;
  // Keys come out in ascending order because types_ is a std::map.
  for (const auto& [key, factory] : types_) keys.push_back(key);
  return keys;
}
