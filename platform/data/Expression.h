#pragma once
// One side of a comparison: a key of the fetched entity, the object itself (SELF) or a constant.

#include <string>

#include "platform/foundation/Value.h"

namespace platform {

class Expression {
 public:
  enum class Kind { KeyPath, Self, Constant };

  static Expression keyPath(std::string key);
  static Expression self();
  static Expression constant(Value value);

  Kind kind() const { return kind_; }
  const std::string& keyPath() const { return key_; }
  const Value& constantValue() const { return value_; }

  // The expression in predicate format text.
  std::string description() const;

 private:
  Expression() = default;
  Kind kind_ = Kind::Constant;
  std::string key_;
  Value value_;
};

}  // namespace platform
