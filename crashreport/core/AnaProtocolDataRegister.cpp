/*
 * Keeps two maps from command number to a named factory under one mutex: one for reply bodies, one
 * for request bodies. Registration builds one object from the factory and keeps the entry only if
 * that object has the side's protocol type. Lookups return a copy of the entry.
 */
#include "crashreport/core/AnaProtocolDataRegister.h"

#include "platform/foundation/Log.h"

namespace {
std::mutex gAnaProtocolDataRegisterInstanceMutex;
std::unique_ptr<AnaProtocolDataRegister> gAnaProtocolDataRegisterInstance;
}  // namespace

AnaProtocolDataRegister& AnaProtocolDataRegister::sharedInstance() {
  // Made lazily under its own mutex. resetForTesting empties the maps but keeps the same object,
  // so references callers hold stay valid.
  std::lock_guard lock(gAnaProtocolDataRegisterInstanceMutex);
  if (!gAnaProtocolDataRegisterInstance) gAnaProtocolDataRegisterInstance = std::make_unique<AnaProtocolDataRegister>();
  return *gAnaProtocolDataRegisterInstance;
}

void AnaProtocolDataRegister::resetForTesting() {
  std::lock_guard lock(gAnaProtocolDataRegisterInstanceMutex);
  if (gAnaProtocolDataRegisterInstance) {
    std::lock_guard inner(gAnaProtocolDataRegisterInstance->mutex_);
    gAnaProtocolDataRegisterInstance->responses_.clear();
    gAnaProtocolDataRegisterInstance->requests_.clear();
  }
}

bool AnaProtocolDataRegister::registResponseObjectType(const std::string& name, Factory factory, int32_t key) {
  // The factory is called once just for this check and the object is dropped. An empty factory or
  // a wrongly typed object is refused before the lock is taken.
  if (!factory || !std::dynamic_pointer_cast<AnaLocalObjInitWithUvoProtocol>(factory())) {
    TWYN_LOG_ERROR(
        "ERROR: AnaProtocolDataRegister::: clazz {} did not implemnt protocol AnaLocalObjInitWithUvoProtocol", name);
    return false;
  }
  std::lock_guard lock(mutex_);
  // emplace leaves an existing key as it is, so a second registration for a command returns false
  // and keeps the first factory.
  return responses_.emplace(key, ObjectType{name, std::move(factory)}).second;
}

bool AnaProtocolDataRegister::registRequestObjectType(const std::string& name, Factory factory, int32_t key) {
  if (!factory || !std::dynamic_pointer_cast<AnaNSObjTransToBrioBufferProtocol>(factory())) {
    TWYN_LOG_ERROR(
        "ERROR: AnaProtocolDataRegister:::clazz {} did not implemnt protocol AnaNSObjTransToBrioBufferProtocol", name);
    return false;
  }
  std::lock_guard lock(mutex_);
  return requests_.emplace(key, ObjectType{name, std::move(factory)}).second;
}

std::optional<AnaProtocolDataRegister::ObjectType> AnaProtocolDataRegister::getResponseObjectType(int32_t key) const {
  std::lock_guard lock(mutex_);
  auto it = responses_.find(key);
  if (it == responses_.end()) return std::nullopt;
  return it->second;
}

std::optional<AnaProtocolDataRegister::ObjectType> AnaProtocolDataRegister::getRequestObjectType(int32_t key) const {
  std::lock_guard lock(mutex_);
  auto it = requests_.find(key);
  if (it == requests_.end()) return std::nullopt;
  return it->second;
}

std::vector<int32_t> AnaProtocolDataRegister::getRequestObjectTypeKeys() const {
  std::lock_guard lock(mutex_);
  std::vector<int32_t> keys;
  for (const auto& [key, type] : requests_) keys.push_back(key);
  return keys;
}
