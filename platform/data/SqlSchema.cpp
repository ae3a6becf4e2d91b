/*
 * Maps an entity onto its SQLite table. It quotes identifiers, picks a column type for each
 * attribute type, and fixes which attributes and relationships get a column and in what order.
 * selectList() puts "_pk" first and then follows columns(), so result column i+1 holds columns[i].
 */
#include "platform/data/SqlSchema.h"

namespace platform {

// Each embedded double quote is doubled, as SQL requires inside a quoted identifier: a"b becomes
// "a""b", so a name cannot end the identifier early.
std::string SqlSchema::quote(std::string_view name) {
  std::string out = "\"";
  for (char c : name) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

// Booleans share INTEGER with the integer widths. Dates use REAL because they are bound as seconds
// since 1970, which keeps fractions of a second.
const char* SqlSchema::columnType(AttributeType type) {
  switch (type) {
    case AttributeType::Integer16:
    case AttributeType::Integer32:
    case AttributeType::Integer64:
    case AttributeType::Boolean:
      return "INTEGER";
    case AttributeType::Double:
    case AttributeType::Date:
      return "REAL";
    case AttributeType::String:
      return "TEXT";
    case AttributeType::Binary:
      return "BLOB";
  }
  return "BLOB";
}

// Attributes come first and then to-one relationships, each in declaration order. Transient
// attributes and to-many relationships get no column.
std::vector<SqlSchema::Column> SqlSchema::columns(const EntityDescription& entity) {
  std::vector<Column> out;
  for (size_t i = 0; i < entity.attributeCount(); ++i) {
    if (!entity.attribute(i).isTransient()) out.push_back({false, i});
  }
  for (size_t i = 0; i < entity.relationshipCount(); ++i) {
    if (!entity.relationship(i).isToMany()) out.push_back({true, i});
  }
  return out;
}

std::string SqlSchema::selectList(const EntityDescription& entity, const std::vector<Column>& columns) {
  std::string out = quote("_pk");
  for (const Column& c : columns) out += ", " + quote(c.name(entity));
  return out;
}

// For entity Note and column rank this gives "Note_rank_index"; the whole joined name is quoted
// once.
std::string SqlSchema::indexName(const EntityDescription& entity, std::string_view column) {
  return quote(entity.name() + "_" + std::string(column) + "_index");
}

}  // namespace platform
