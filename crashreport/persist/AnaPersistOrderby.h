#pragma once
// AnaPersistOrderby: the "order by" entry of a store condition: a column and its direction.

#include <memory>
#include <string>

#include "platform/foundation/Value.h"

class AnaPersistOrderby : public platform::ValueObject {
 public:
  AnaPersistOrderby() = default;
  AnaPersistOrderby(std::string column, bool ascending) : orderby(std::move(column)), asc(ascending) {}
  static platform::Value make(std::string column, bool ascending) {
    return platform::Value(std::static_pointer_cast<platform::ValueObject>(
        std::make_shared<AnaPersistOrderby>(std::move(column), ascending)));
  }
  std::string className() const override { return "AnaPersistOrderby"; }

  std::string orderby;
  bool asc = true;
};
