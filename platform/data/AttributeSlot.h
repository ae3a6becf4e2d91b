#pragma once
// The name of one attribute together with its position, looked up once per entity and then
// remembered: what the typed accessors of entity classes use, so that a getter costs no search.
// Safe to share between threads (the remembered position is one atomic word).

#include <atomic>
#include <cstdint>
#include <string_view>

#include "platform/data/EntityDescription.h"

namespace platform {

class AttributeSlot {
 public:
  constexpr explicit AttributeSlot(std::string_view name) : name_(name) {}

  std::string_view name() const { return name_; }

  // The attribute's position in the entity; -1 when the entity has no such attribute.
  int indexIn(const EntityDescription& entity) const {
    uint64_t cached = cache_.load(std::memory_order_relaxed);
    if ((cached >> 32) == entity.serialNumber()) return static_cast<int>(cached & 0xffffffffu) - 1;
    int index = entity.attributeIndex(name_);
    cache_.store((uint64_t{entity.serialNumber()} << 32) | static_cast<uint32_t>(index + 1), std::memory_order_relaxed);
    return index;
  }

 private:
  std::string_view name_;
  mutable std::atomic<uint64_t> cache_{0};
};

}  // namespace platform
