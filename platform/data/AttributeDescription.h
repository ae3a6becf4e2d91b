#pragma once
// One attribute of an entity: its name, its type and how it is kept.

#include <string>

#include "platform/foundation/Value.h"

namespace platform {

enum class AttributeType { Integer16, Integer32, Integer64, Double, Boolean, String, Date, Binary };

// "integer 32", "string"...: for messages and the schema table.
const char* attributeTypeName(AttributeType type);
bool isIntegerType(AttributeType type);

class AttributeDescription {
 public:
  AttributeDescription(std::string name, AttributeType type) : name_(std::move(name)), type_(type) {}

  const std::string& name() const { return name_; }
  AttributeType type() const { return type_; }

  // Optional attributes may be nil at save (the default); a required one must hold a value.
  bool isOptional() const { return optional_; }
  AttributeDescription& setOptional(bool optional) {
    optional_ = optional;
    return *this;
  }
  // Transient attributes live on the object only and are never written to the store.
  bool isTransient() const { return transient_; }
  AttributeDescription& setTransient(bool transient) {
    transient_ = transient;
    return *this;
  }
  // Indexed attributes get an index in the store (for attributes fetches sort or filter on).
  bool isIndexed() const { return indexed_; }
  AttributeDescription& setIndexed(bool indexed) {
    indexed_ = indexed;
    return *this;
  }
  // Given to every new object, and to existing rows when a migration adds the attribute.
  const Value& defaultValue() const { return defaultValue_; }
  AttributeDescription& setDefaultValue(Value value) {
    defaultValue_ = std::move(value);
    return *this;
  }

 private:
  std::string name_;
  AttributeType type_;
  bool optional_ = true;
  bool transient_ = false;
  bool indexed_ = false;
  Value defaultValue_;
};

}  // namespace platform
