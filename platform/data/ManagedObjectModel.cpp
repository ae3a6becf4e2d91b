/*
 * Checks a declared model and freezes it. addEntity appends entities, each owned through a
 * unique_ptr. validate then runs two passes. The first checks each entity name and each property
 * name and each default value, and gives entities and relationships their indexes and the model
 * back-pointer. The second resolves each relationship's destination and inverse by name.
 * validated_ is set only after both passes succeed; after that, validate returns at once and
 * addEntity only logs.
 */
#include "platform/data/ManagedObjectModel.h"

#include <fmt/format.h>

#include <cctype>

#include "platform/foundation/Log.h"

namespace platform {

namespace {

// Names become table and column names, so they are kept to a plain identifier form.
bool isPlainName(std::string_view name) {
  // Rejects names that are empty, longer than 100 characters, or start with a digit or '_'. For
  // example "1abc" and "_x" fail, and "item_2" passes.
  if (name.empty() || name.size() > 100) return false;
  if (!std::isalpha(static_cast<unsigned char>(name[0]))) return false;
  for (char c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
  }
  return true;
}

// ASCII case folding, used as the key for duplicate checks, so "Item" and "item" collide.
std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// A null default fits any type. Double also accepts a bool value. A type outside the switch falls
// through to false.
bool defaultFits(const AttributeDescription& a) {
  const Value& v = a.defaultValue();
  if (v.isNull()) return true;
  switch (a.type()) {
    case AttributeType::Integer16:
    case AttributeType::Integer32:
    case AttributeType::Integer64:
    case AttributeType::Boolean:
      return v.isIntegral();
    case AttributeType::Double:
      return v.isNumber() || v.isBool();
    case AttributeType::String:
      return v.isString();
    case AttributeType::Date:
      return v.isDate();
    case AttributeType::Binary:
      return v.isData();
  }
  return false;
}

}  // namespace

ManagedObjectModel::ManagedObjectModel(std::string versionIdentifier) : version_(std::move(versionIdentifier)) {}

EntityDescription& ManagedObjectModel::addEntity(std::string name) {
  // The entity is still appended; it then goes unchecked, because validate returns early once
  // validated_ is set.
  if (validated_) TWYN_LOG_ERROR("entity {} added to a model that is already in use", name);
  entities_.push_back(std::make_unique<EntityDescription>(std::move(name)));
  // The reference stays valid when the vector grows, because each entity lives behind its own
  // unique_ptr.
  return *entities_.back();
}

// Linear search with an exact, case-sensitive match, unlike the case-insensitive duplicate check
// in validate; nullptr when no entity has the name.
const EntityDescription* ManagedObjectModel::entityNamed(std::string_view name) const {
  for (const auto& e : entities_) {
    if (e->name() == name) return e.get();
  }
  return nullptr;
}

bool ManagedObjectModel::validate(DataError* error) {
  if (validated_) return true;
  // Every failure path returns setDataError's result, so the first problem found ends validation.
  auto fail = [&](std::string message) { return setDataError(error, DataErrorCode::InvalidModel, std::move(message)); };

  std::vector<std::string> entityNames;
  for (size_t i = 0; i < entities_.size(); ++i) {
    EntityDescription& e = *entities_[i];
    if (!isPlainName(e.name())) return fail(fmt::format("entity name \"{}\" is not a plain identifier", e.name()));
    std::string key = lower(e.name());
    // A prefix test on the lowercased name, so "SQLite_x" is rejected too; SQLite reserves table
    // names with this prefix.
    if (key.rfind("sqlite_", 0) == 0) return fail(fmt::format("entity name \"{}\" is reserved", e.name()));
    for (const auto& other : entityNames) {
      if (other == key) return fail(fmt::format("entity \"{}\" is declared twice", e.name()));
    }
    entityNames.push_back(key);
    // Entities that pass get their index and model before later entities are checked.
    e.index_ = i;
    e.model_ = this;

    std::vector<std::string> propertyNames;
    // Attributes and relationships share one name set per entity, so an attribute and a
    // relationship cannot share a name, whatever its case.
    auto addProperty = [&](const std::string& name) -> bool {
      if (!isPlainName(name)) return fail(fmt::format("{}.{} is not a plain identifier", e.name(), name));
      std::string k = lower(name);
      for (const auto& other : propertyNames) {
        if (other == k) return fail(fmt::format("{}.{} is declared twice", e.name(), name));
      }
      propertyNames.push_back(k);
      return true;
    };
    for (const auto& a : e.attributes_) {
      if (!addProperty(a->name())) return false;
      if (!defaultFits(*a)) {
        return fail(fmt::format("default value of {}.{} does not fit its type ({})", e.name(), a->name(),
                                attributeTypeName(a->type())));
      }
    }
    for (size_t r = 0; r < e.relationships_.size(); ++r) {
      if (!addProperty(e.relationships_[r]->name())) return false;
      // A relationship's index is its position in relationships_.
      e.relationships_[r]->index_ = r;
    }
  }

  // Runs only after every entity passed the first pass, so entityNamed can find any destination.
  for (const auto& e : entities_) {
    for (const auto& r : e->relationships_) {
      const EntityDescription* destination = entityNamed(r->destinationEntityName());
      if (!destination) {
        return fail(
            fmt::format("{}.{} names the unknown entity \"{}\"", e->name(), r->name(), r->destinationEntityName()));
      }
      r->destination_ = destination;
      // Reset first, so a relationship without an inverse name ends with a null inverse.
      r->inverse_ = nullptr;
      if (r->inverseName().empty()) {
        if (r->isToMany())
          return fail(fmt::format("to-many relationship {}.{} needs an inverse", e->name(), r->name()));
        continue;
      }
      const RelationshipDescription* inverse = destination->relationshipNamed(r->inverseName());
      if (!inverse) {
        return fail(fmt::format("{}.{} names the unknown inverse {}.{}", e->name(), r->name(), destination->name(),
                                r->inverseName()));
      }
      // Both sides must name each other. Example: if Book.author has destination Author and
      // inverse "books", then Author.books must have destination Book and inverse "author".
      if (inverse->destinationEntityName() != e->name() || inverse->inverseName() != r->name()) {
        return fail(fmt::format("{}.{} and {}.{} are not each other's inverse", e->name(), r->name(),
                                destination->name(), inverse->name()));
      }
      // One-to-one and one-to-many pairs pass; two to-many sides fail.
      if (r->isToMany() && inverse->isToMany()) {
        return fail(fmt::format("many-to-many relationship {}.{} is not supported", e->name(), r->name()));
      }
      r->inverse_ = inverse;
    }
  }
  validated_ = true;
  return true;
}

}  // namespace platform
