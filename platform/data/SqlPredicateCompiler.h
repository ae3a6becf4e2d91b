#pragma once
// Turns a predicate into the WHERE condition of a fetch of one entity. Keys must name declared,
// stored attributes or to-one relationships of the entity; every constant becomes a '?' whose
// value is appended to the bindings. Conditions are two-valued: a comparison with a missing
// (NULL) value is false, never unknown, so NOT behaves as in memory.

#include <string>
#include <vector>

#include "platform/data/DataError.h"
#include "platform/data/EntityDescription.h"
#include "platform/data/Predicate.h"

namespace platform {

class SqlPredicateCompiler {
 public:
  static bool compile(const Predicate& predicate, const EntityDescription& entity, std::string& sql,
                      std::vector<Value>& bindings, DataError* error);
};

}  // namespace platform
