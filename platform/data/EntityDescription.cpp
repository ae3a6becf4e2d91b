/*
 * Builds an entity description. Attributes and relationships are appended in declaration order,
 * and each is owned by a unique_ptr, so references returned by the add methods stay valid as the
 * vectors grow. Lookups by name are linear scans, and the position they return is the index used
 * by objects and by AttributeSlot's cache, which is keyed by the serial number. makeObject gives
 * each new object one value slot per attribute.
 */
#include "platform/data/EntityDescription.h"

#include <atomic>

#include "platform/data/ManagedObject.h"

namespace platform {

namespace {
// Starts at 1 so that no serial is 0, which keeps AttributeSlot's zeroed cache from ever matching
// an entity.
std::atomic<uint32_t> gNextSerial{1};
}  // namespace

EntityDescription::EntityDescription(std::string name)
    : name_(std::move(name)), class_(&typeid(ManagedObject)), serial_(gNextSerial.fetch_add(1)) {}

AttributeDescription& EntityDescription::addAttribute(std::string name, AttributeType type) {
  attributes_.push_back(std::make_unique<AttributeDescription>(std::move(name), type));
  return *attributes_.back();
}

RelationshipDescription& EntityDescription::addToOne(std::string name, std::string destination, std::string inverse,
                                                     DeleteRule rule) {
  relationships_.push_back(std::make_unique<RelationshipDescription>(std::move(name), std::move(destination),
                                                                     std::move(inverse), false, rule));
  return *relationships_.back();
}

RelationshipDescription& EntityDescription::addToMany(std::string name, std::string destination, std::string inverse,
                                                      DeleteRule rule) {
  relationships_.push_back(std::make_unique<RelationshipDescription>(std::move(name), std::move(destination),
                                                                     std::move(inverse), true, rule));
  return *relationships_.back();
}

std::shared_ptr<ManagedObject> EntityDescription::makeObject() const {
  // Without a factory, a plain ManagedObject is made, still with one value slot per attribute.
  return factory_ ? factory_(attributes_.size()) : ManagedObject::make<ManagedObject>(attributes_.size());
}

int EntityDescription::attributeIndex(std::string_view name) const {
  for (size_t i = 0; i < attributes_.size(); ++i) {
    // The first match wins, so a duplicated name always resolves to its earliest attribute.
    if (attributes_[i]->name() == name) return static_cast<int>(i);
  }
  return -1;
}

int EntityDescription::relationshipIndex(std::string_view name) const {
  for (size_t i = 0; i < relationships_.size(); ++i) {
    // The same first-match scan as for attributes, over the relationships in declaration order.
    if (relationships_[i]->name() == name) return static_cast<int>(i);
  }
  return -1;
}

const AttributeDescription* EntityDescription::attributeNamed(std::string_view name) const {
  int i = attributeIndex(name);
  // A negative index means no such name; the cast is reached only for a valid position.
  return i < 0 ? nullptr : attributes_[static_cast<size_t>(i)].get();
}

const RelationshipDescription* EntityDescription::relationshipNamed(std::string_view name) const {
  int i = relationshipIndex(name);
  return i < 0 ? nullptr : relationships_[static_cast<size_t>(i)].get();
}

}  // namespace platform
