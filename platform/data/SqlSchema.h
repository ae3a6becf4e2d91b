#pragma once
// How entities map onto SQLite tables: a table named after the entity, the row number in "_pk",
// then one column per stored attribute and per to-one relationship (the destination's row).
// Names are the model's validated identifiers, always quoted.

#include <string>
#include <string_view>
#include <vector>

#include "platform/data/EntityDescription.h"

namespace platform {

class SqlSchema {
 public:
  struct Column {
    bool relationship;  // a to-one relationship, else an attribute
    size_t index;       // in the entity's attributes or relationships
    const std::string& name(const EntityDescription& e) const {
      return relationship ? e.relationship(index).name() : e.attribute(index).name();
    }
  };

  static std::string quote(std::string_view name);
  static const char* columnType(AttributeType type);
  // The stored columns of the entity, in table order (after "_pk").
  static std::vector<Column> columns(const EntityDescription& entity);
  // `"_pk", "a", "b"` for the columns.
  static std::string selectList(const EntityDescription& entity, const std::vector<Column>& columns);
  static std::string indexName(const EntityDescription& entity, std::string_view column);

  // Kind codes kept in the schema table: attribute types by number, to-one relationships as 100.
  static constexpr int kToOneKind = 100;
};

}  // namespace platform
