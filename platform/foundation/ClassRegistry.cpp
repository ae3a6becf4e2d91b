/*
 * Stores factories type-erased as shared_ptr<const void> in a map ordered by (signature, name),
 * guarded by a shared_mutex. Lookups take it shared and add/remove take it exclusive. find hands
 * back a shared_ptr copy, so a factory stays alive for its caller even if it is removed meanwhile.
 */
#include "platform/foundation/ClassRegistry.h"

#include <mutex>

#include "platform/foundation/Immortal.h"

namespace platform {

ClassRegistry& ClassRegistry::shared() {
  static Immortal<ClassRegistry> registry;
  return *registry;
}

void ClassRegistry::add(const std::string& name, std::type_index signature, std::shared_ptr<const void> factory) {
  std::unique_lock lock(mutex_);
  // Assigning through operator[] replaces any earlier factory of the same name and signature.
  factories_[{signature, name}] = std::move(factory);
}

std::shared_ptr<const void> ClassRegistry::find(const std::string& name, std::type_index signature) const {
  std::shared_lock lock(mutex_);
  auto it = factories_.find({signature, name});
  return it == factories_.end() ? nullptr : it->second;
}

std::vector<std::string> ClassRegistry::namesFor(std::type_index signature) const {
  std::shared_lock lock(mutex_);
  std::vector<std::string> names;
  // The key sorts by type_index first, so an empty name lands on the first entry of this
  // signature. The loop stops at the next signature, which returns the names already sorted.
  for (auto it = factories_.lower_bound({signature, std::string()});
       it != factories_.end() && it->first.first == signature; ++it) {
    names.push_back(it->first.second);
  }
  return names;
}

void ClassRegistry::remove(const std::string& name, std::type_index signature) {
  std::unique_lock lock(mutex_);
  factories_.erase({signature, name});
}

}  // namespace platform
