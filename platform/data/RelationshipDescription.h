#pragma once
// One relationship of an entity: to one or to many objects of a destination entity, with the
// inverse relationship of the destination and what deleting the source does to the destination.

#include <cstddef>
#include <string>

namespace platform {

class EntityDescription;

enum class DeleteRule {
  // Deleting the source clears the destination's inverse (the default).
  Nullify,
  // Deleting the source deletes the destinations too.
  Cascade,
  // A source that still has destinations cannot be deleted: the save fails.
  Deny,
  // Nothing happens to the destinations.
  NoAction,
};

class RelationshipDescription {
 public:
  RelationshipDescription(std::string name, std::string destination, std::string inverse, bool toMany, DeleteRule rule)
      : name_(std::move(name)),
        destinationName_(std::move(destination)),
        inverseName_(std::move(inverse)),
        toMany_(toMany),
        deleteRule_(rule) {}

  const std::string& name() const { return name_; }
  const std::string& destinationEntityName() const { return destinationName_; }
  // Empty when the relationship has no inverse (allowed for to-one relationships only).
  const std::string& inverseName() const { return inverseName_; }
  bool isToMany() const { return toMany_; }
  DeleteRule deleteRule() const { return deleteRule_; }
  RelationshipDescription& setDeleteRule(DeleteRule rule) {
    deleteRule_ = rule;
    return *this;
  }

  // Resolved when the model is validated.
  const EntityDescription* destinationEntity() const { return destination_; }
  const RelationshipDescription* inverseRelationship() const { return inverse_; }
  // Position among the relationships of its entity.
  size_t index() const { return index_; }

 private:
  friend class ManagedObjectModel;
  std::string name_;
  std::string destinationName_;
  std::string inverseName_;
  bool toMany_;
  DeleteRule deleteRule_;
  const EntityDescription* destination_ = nullptr;
  const RelationshipDescription* inverse_ = nullptr;
  size_t index_ = 0;
};

}  // namespace platform
