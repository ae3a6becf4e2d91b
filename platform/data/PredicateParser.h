#pragma once
// Parser of predicate format texts. Keys, operators and literals come from the text; the
// arguments fill %@, %K and the numeric specifiers in order. Quoted text stays literal ('%@' is
// the two characters), and a key escaped with '#' may use a reserved word ("#index").

#include <string_view>
#include <vector>

#include "platform/data/DataError.h"
#include "platform/data/Predicate.h"

namespace platform {

class PredicateParser {
 public:
  static Predicate::Ptr parse(std::string_view format, const std::vector<Value>& arguments, DataError* error);
};

}  // namespace platform
