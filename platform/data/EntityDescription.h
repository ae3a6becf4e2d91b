#pragma once
// One entity of a model: its attributes, its relationships and the class of its objects.
// Entities are declared in code; the model validates and freezes them before a store opens.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/data/AttributeDescription.h"
#include "platform/data/RelationshipDescription.h"

namespace platform {

class ManagedObject;
class ManagedObjectModel;

class EntityDescription {
 public:
  using Factory = std::function<std::shared_ptr<ManagedObject>()>;

  explicit EntityDescription(std::string name);
  EntityDescription(const EntityDescription&) = delete;
  EntityDescription& operator=(const EntityDescription&) = delete;

  const std::string& name() const { return name_; }

  AttributeDescription& addAttribute(std::string name, AttributeType type);
  // A to-one relationship; the inverse may be empty.
  RelationshipDescription& addToOne(std::string name, std::string destination, std::string inverse = {},
                                    DeleteRule rule = DeleteRule::Nullify);
  // A to-many relationship; its inverse must be a to-one relationship of the destination.
  RelationshipDescription& addToMany(std::string name, std::string destination, std::string inverse,
                                     DeleteRule rule = DeleteRule::Nullify);

  // The class of this entity's objects (a ManagedObject subclass with a default constructor).
  template <class T>
  EntityDescription& setClass() {
    factory_ = [] { return std::static_pointer_cast<ManagedObject>(std::make_shared<T>()); };
    return *this;
  }
  // A new, unattached object of the entity's class.
  std::shared_ptr<ManagedObject> makeObject() const;

  size_t attributeCount() const { return attributes_.size(); }
  const AttributeDescription& attribute(size_t index) const { return *attributes_[index]; }
  size_t relationshipCount() const { return relationships_.size(); }
  const RelationshipDescription& relationship(size_t index) const { return *relationships_[index]; }

  // Position of the named attribute or relationship; -1 when there is none.
  int attributeIndex(std::string_view name) const;
  int relationshipIndex(std::string_view name) const;
  const AttributeDescription* attributeNamed(std::string_view name) const;
  const RelationshipDescription* relationshipNamed(std::string_view name) const;

  // Position of the entity in its model, and the model (set by validation).
  size_t index() const { return index_; }
  const ManagedObjectModel* model() const { return model_; }

 private:
  friend class ManagedObjectModel;
  std::string name_;
  std::vector<std::unique_ptr<AttributeDescription>> attributes_;
  std::vector<std::unique_ptr<RelationshipDescription>> relationships_;
  Factory factory_;
  size_t index_ = 0;
  const ManagedObjectModel* model_ = nullptr;
};

}  // namespace platform
