#pragma once
// One entity of a model: its attributes, its relationships and the class of its objects.
// Entities are declared in code; the model validates and freezes them before a store opens.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "platform/data/AttributeDescription.h"
#include "platform/data/RelationshipDescription.h"

namespace platform {

class ManagedObject;
class ManagedObjectModel;

class EntityDescription {
 public:
  using Factory = std::shared_ptr<ManagedObject> (*)(size_t valueCount);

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
    factory_ = &T::template make<T>;
    class_ = &typeid(T);
    return *this;
  }
  // The class of the entity's objects (ManagedObject unless set).
  const std::type_info& objectClass() const { return *class_; }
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

  // A number no other entity description of this process has (never 0).
  uint32_t serialNumber() const { return serial_; }

  // Position of the entity in its model, and the model (set by validation).
  size_t index() const { return index_; }
  const ManagedObjectModel* model() const { return model_; }

 private:
  friend class ManagedObjectModel;
  std::string name_;
  std::vector<std::unique_ptr<AttributeDescription>> attributes_;
  std::vector<std::unique_ptr<RelationshipDescription>> relationships_;
  Factory factory_ = nullptr;
  const std::type_info* class_;
  size_t index_ = 0;
  const ManagedObjectModel* model_ = nullptr;
  uint32_t serial_;
};

}  // namespace platform
