#pragma once
// Predicates: a small expression tree of comparisons joined by AND, OR and NOT, built in code or
// parsed from the format texts the app uses ("%K == %@", "date < %@", "stateType == %d").
// Every constant stays a value: it reaches the store as a bound parameter, never as SQL text.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/data/DataError.h"
#include "platform/data/Expression.h"

namespace platform {

class Predicate {
 public:
  using Ptr = std::shared_ptr<const Predicate>;

  enum class Kind { True, False, Comparison, And, Or, Not };
  enum class Operator {
    EqualTo,
    NotEqualTo,
    LessThan,
    LessThanOrEqualTo,
    GreaterThan,
    GreaterThanOrEqualTo,
    In,          // right side: an array of constants
    BeginsWith,  // strings
    EndsWith,
    Contains,
    Between,  // right side: an array of two constants, bounds included
  };
  // Comparison options for strings ("[c]", "[d]", "[cd]").
  enum Option : unsigned { CaseInsensitive = 1, DiacriticInsensitive = 2 };

  static Ptr truePredicate();
  static Ptr falsePredicate();
  static Ptr comparison(Expression left, Operator op, Expression right, unsigned options = 0);
  // key <op> value.
  static Ptr compare(std::string key, Operator op, Value value, unsigned options = 0);
  static Ptr andPredicate(std::vector<Ptr> subpredicates);
  static Ptr orPredicate(std::vector<Ptr> subpredicates);
  static Ptr notPredicate(Ptr subpredicate);

  // Parses a predicate format. %@ takes any value, %K a key (a string value), %d %i %ld %lld %u
  // %lu %hd take integers, %f %lf %g take numbers. Nothing on error (with the reason in *error):
  // bad syntax, too few or too many arguments, an argument of the wrong kind.
  static Ptr withFormat(std::string_view format, const std::vector<Value>& arguments = {}, DataError* error = nullptr);

  Kind kind() const { return kind_; }
  Operator op() const { return op_; }
  unsigned options() const { return options_; }
  const Expression& left() const { return left_; }
  const Expression& right() const { return right_; }
  const std::vector<Ptr>& subpredicates() const { return subpredicates_; }

  // The predicate as format text (constants quoted), for logs and messages.
  std::string predicateFormat() const;

  struct Private;
  Predicate(const Private&, Kind kind);

 private:
  Kind kind_;
  Operator op_ = Operator::EqualTo;
  unsigned options_ = 0;
  Expression left_ = Expression::self();
  Expression right_ = Expression::self();
  std::vector<Ptr> subpredicates_;
};

}  // namespace platform
