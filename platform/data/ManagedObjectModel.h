#pragma once
// A model: the entities of one store with a version identifier. Declared in code, validated once
// (names, destinations, inverses), then shared read-only by stores and contexts.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/data/DataError.h"
#include "platform/data/EntityDescription.h"

namespace platform {

class ManagedObjectModel {
 public:
  explicit ManagedObjectModel(std::string versionIdentifier = "1");
  ManagedObjectModel(const ManagedObjectModel&) = delete;
  ManagedObjectModel& operator=(const ManagedObjectModel&) = delete;

  // Recorded in the store file; a store written by another version is migrated on open.
  const std::string& versionIdentifier() const { return version_; }
  void setVersionIdentifier(std::string version) { version_ = std::move(version); }

  // Declaring is only possible before validation.
  EntityDescription& addEntity(std::string name);

  // Checks names (letters, digits and '_', starting with a letter, unique without regard to case),
  // destinations, inverses and default values, resolves the relationships and freezes the model.
  bool validate(DataError* error = nullptr);
  bool isValidated() const { return validated_; }

  size_t entityCount() const { return entities_.size(); }
  const EntityDescription& entity(size_t index) const { return *entities_[index]; }
  const EntityDescription* entityNamed(std::string_view name) const;

 private:
  std::string version_;
  std::vector<std::unique_ptr<EntityDescription>> entities_;
  bool validated_ = false;
};

}  // namespace platform
