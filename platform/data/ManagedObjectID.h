#pragma once
// The identity of one stored object: its entity and its row. Stable from insertion on.

#include <compare>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/data/EntityDescription.h"

namespace platform {

class ManagedObjectID {
 public:
  ManagedObjectID() = default;
  ManagedObjectID(const EntityDescription* entity, int64_t primaryKey) : entity_(entity), primaryKey_(primaryKey) {}

  const EntityDescription* entity() const { return entity_; }
  int64_t primaryKey() const { return primaryKey_; }
  bool isNull() const { return entity_ == nullptr; }
  // "<entity>/p<row>": for logs and for keeping an id as text.
  std::string description() const {
    return entity_ ? entity_->name() + "/p" + std::to_string(primaryKey_) : std::string("(null)");
  }

  bool operator==(const ManagedObjectID& o) const { return entity_ == o.entity_ && primaryKey_ == o.primaryKey_; }
  bool operator<(const ManagedObjectID& o) const {
    return std::less<const EntityDescription*>()(entity_, o.entity_) ||
           (entity_ == o.entity_ && primaryKey_ < o.primaryKey_);
  }

 private:
  const EntityDescription* entity_ = nullptr;
  int64_t primaryKey_ = 0;
};

}  // namespace platform
