/*
 * Builds predicate trees and prints them back as format text. Every node is made through a static
 * factory. True and False are shared single instances. comparison, compare, andPredicate,
 * orPredicate and notPredicate each fill one fresh node, and withFormat hands text to
 * PredicateParser. predicateFormat walks the tree recursively and parenthesizes each operand of
 * AND, OR and NOT.
 */
#include "platform/data/Predicate.h"

#include <fmt/format.h>

#include "platform/data/PredicateParser.h"

namespace platform {

// A tag type: the constructor is public so make_shared can call it, but only code that can name
// Private can construct a Predicate.
struct Predicate::Private {};

Predicate::Predicate(const Private&, Kind kind) : kind_(kind) {}

Predicate::Ptr Predicate::truePredicate() {
  // A function-local static, created once on first use in a thread-safe way; every caller shares
  // this one instance.
  static const Ptr p = std::make_shared<const Predicate>(Private{}, Kind::True);
  return p;
}

Predicate::Ptr Predicate::falsePredicate() {
  static const Ptr p = std::make_shared<const Predicate>(Private{}, Kind::False);
  return p;
}

Predicate::Ptr Predicate::comparison(Expression left, Operator op, Expression right, unsigned options) {
  auto p = std::make_shared<Predicate>(Private{}, Kind::Comparison);
  p->left_ = std::move(left);
  p->op_ = op;
  p->right_ = std::move(right);
  p->options_ = options;
  return p;
}

Predicate::Ptr Predicate::compare(std::string key, Operator op, Value value, unsigned options) {
  // A key path on the left and a constant on the right, for example key "age", GreaterThan, value
  // 18.
  return comparison(Expression::keyPath(std::move(key)), op, Expression::constant(std::move(value)), options);
}

Predicate::Ptr Predicate::andPredicate(std::vector<Ptr> subpredicates) {
  auto p = std::make_shared<Predicate>(Private{}, Kind::And);
  p->subpredicates_ = std::move(subpredicates);
  return p;
}

Predicate::Ptr Predicate::orPredicate(std::vector<Ptr> subpredicates) {
  auto p = std::make_shared<Predicate>(Private{}, Kind::Or);
  p->subpredicates_ = std::move(subpredicates);
  return p;
}

Predicate::Ptr Predicate::notPredicate(Ptr subpredicate) {
  auto p = std::make_shared<Predicate>(Private{}, Kind::Not);
  // A Not node keeps its single operand as the first and only subpredicate.
  p->subpredicates_.push_back(std::move(subpredicate));
  return p;
}

Predicate::Ptr Predicate::withFormat(std::string_view format, const std::vector<Value>& arguments, DataError* error) {
  return PredicateParser::parse(format, arguments, error);
}

namespace {

const char* operatorText(Predicate::Operator op) {
  switch (op) {
    case Predicate::Operator::EqualTo:
      return "==";
    case Predicate::Operator::NotEqualTo:
      return "!=";
    case Predicate::Operator::LessThan:
      return "<";
    case Predicate::Operator::LessThanOrEqualTo:
      return "<=";
    case Predicate::Operator::GreaterThan:
      return ">";
    case Predicate::Operator::GreaterThanOrEqualTo:
      return ">=";
    case Predicate::Operator::In:
      return "IN";
    case Predicate::Operator::BeginsWith:
      return "BEGINSWITH";
    case Predicate::Operator::EndsWith:
      return "ENDSWITH";
    case Predicate::Operator::Contains:
      return "CONTAINS";
    case Predicate::Operator::Between:
      return "BETWEEN";
  }
  // Reached only for a value outside the enumerators.
  return "?";
}

}  // namespace

std::string Predicate::predicateFormat() const {
  switch (kind_) {
    case Kind::True:
      return "TRUEPREDICATE";
    case Kind::False:
      return "FALSEPREDICATE";
    case Kind::Comparison: {
      std::string op = operatorText(op_);
      // Options become a bracket suffix: CaseInsensitive plus DiacriticInsensitive turns "==" into
      // "==[cd]", and CaseInsensitive alone gives "==[c]".
      if (options_) {
        op += "[";
        if (options_ & CaseInsensitive) op += "c";
        if (options_ & DiacriticInsensitive) op += "d";
        op += "]";
      }
      return fmt::format("{} {} {}", left_.description(), op, right_.description());
    }
    case Kind::Not:
      // A Not node without an operand prints "NOT ()".
      return fmt::format("NOT ({})", subpredicates_.empty() ? std::string() : subpredicates_[0]->predicateFormat());
    case Kind::And:
    case Kind::Or: {
      std::string out;
      for (size_t i = 0; i < subpredicates_.size(); ++i) {
        if (i) out += kind_ == Kind::And ? " AND " : " OR ";
        out += fmt::format("({})", subpredicates_[i]->predicateFormat());
      }
      // An empty And prints TRUEPREDICATE and an empty Or prints FALSEPREDICATE, matching their
      // identity values. Two operands a and b print as "(a) AND (b)".
      return out.empty() ? (kind_ == Kind::And ? "TRUEPREDICATE" : "FALSEPREDICATE") : out;
    }
  }
  return {};
}

}  // namespace platform
