/*
 * Translates a Predicate tree into a SQL condition for one entity. Text is appended to the
 * caller's string, and each constant goes to the caller's bindings in the order of its "?"
 * placeholder. Keys resolve only to the entity's stored attributes, its to-one relationships
 * (compared by destination primary key) and SELF (the "_pk" column). Comparisons are written so a
 * NULL column yields false rather than NULL, and string options go through the twyn_string_op SQL
 * function. On failure the text and bindings keep whatever was appended before the error.
 */
#include "platform/data/SqlPredicateCompiler.h"

#include <fmt/format.h>

#include "platform/data/ManagedObject.h"
#include "platform/data/SqlSchema.h"

namespace platform {

namespace {

using Op = Predicate::Operator;

// A resolved side of a comparison: either a key with its quoted column in sql, or a constant in
// value.
struct Operand {
  enum class Kind { Attribute, ToOne, Self, Constant } kind = Kind::Constant;
  const AttributeDescription* attribute = nullptr;
  const RelationshipDescription* relationship = nullptr;
  Value value;
  std::string sql;  // the column for keys
};

class Compiler {
 public:
  Compiler(const EntityDescription& entity, std::vector<Value>& bindings, DataError* error)
      : entity_(entity), bindings_(bindings), error_(error) {}

  // An empty AND is 1 and an empty OR is 0, the identity of each operator. Every group is
  // parenthesized so nesting keeps its meaning inside the surrounding text.
  bool compile(const Predicate& p, std::string& out) {
    switch (p.kind()) {
      case Predicate::Kind::True:
        out += "1";
        return true;
      case Predicate::Kind::False:
        out += "0";
        return true;
      case Predicate::Kind::Not:
        if (p.subpredicates().size() != 1 || !p.subpredicates()[0]) return fail("NOT needs one predicate");
        out += "(NOT ";
        if (!compile(*p.subpredicates()[0], out)) return false;
        out += ")";
        return true;
      case Predicate::Kind::And:
      case Predicate::Kind::Or: {
        bool isAnd = p.kind() == Predicate::Kind::And;
        if (p.subpredicates().empty()) {
          out += isAnd ? "1" : "0";
          return true;
        }
        out += "(";
        for (size_t i = 0; i < p.subpredicates().size(); ++i) {
          if (i) out += isAnd ? " AND " : " OR ";
          if (!p.subpredicates()[i]) return fail("empty subpredicate");
          if (!compile(*p.subpredicates()[i], out)) return false;
        }
        out += ")";
        return true;
      }
      case Predicate::Kind::Comparison:
        return comparison(p, out);
    }
    return fail("unknown predicate");
  }

 private:
  // Prefixes the entity name and records an InvalidRequest error; callers return its result as
  // their own.
  bool fail(std::string message) {
    return setDataError(error_, DataErrorCode::InvalidRequest,
                        fmt::format("fetch of {}: {}", entity_.name(), std::move(message)));
  }

  // SELF becomes the primary-key column. A key containing '.' or '@' would need a join or
  // aggregate and is refused. Attributes are looked up before relationships, and transient
  // attributes and to-many relationships have no column to compare.
  bool resolve(const Expression& e, Operand& out) {
    switch (e.kind()) {
      case Expression::Kind::Constant:
        out.kind = Operand::Kind::Constant;
        out.value = e.constantValue();
        return true;
      case Expression::Kind::Self:
        out.kind = Operand::Kind::Self;
        out.sql = SqlSchema::quote("_pk");
        return true;
      case Expression::Kind::KeyPath:
        break;
    }
    const std::string& key = e.keyPath();
    if (key.find_first_of(".@") != std::string::npos) {
      return fail(fmt::format("key path \"{}\" is not supported (keys name this entity's own properties)", key));
    }
    if (const AttributeDescription* a = entity_.attributeNamed(key)) {
      if (a->isTransient()) return fail(fmt::format("\"{}\" is transient and cannot be fetched on", key));
      out.kind = Operand::Kind::Attribute;
      out.attribute = a;
      out.sql = SqlSchema::quote(a->name());
      return true;
    }
    if (const RelationshipDescription* r = entity_.relationshipNamed(key)) {
      if (r->isToMany()) return fail(fmt::format("to-many relationship \"{}\" cannot be compared", key));
      out.kind = Operand::Kind::ToOne;
      out.relationship = r;
      out.sql = SqlSchema::quote(r->name());
      return true;
    }
    return fail(fmt::format("\"{}\" is not a key of {}", key, entity_.name()));
  }

  // The bound form of a constant compared with a key: scalars for attributes, rows for
  // relationships and SELF.
  bool bindable(const Operand& key, const Value& v, Value& out) {
    // Null stays null so the caller can turn it into an IS NULL test. SELF and to-one keys need a
    // ManagedObject whose entity name equals the expected one, and it is bound as its primary key.
    // Attributes accept only Bool, Number, String, Data and Date values.
    if (v.isNull()) {
      out = Value();
      return true;
    }
    if (key.kind == Operand::Kind::ToOne || key.kind == Operand::Kind::Self) {
      auto object = v.objectAs<ManagedObject>();
      const EntityDescription* want =
          key.kind == Operand::Kind::Self ? &entity_ : key.relationship->destinationEntity();
      if (!object || !object->entity() || object->entity()->name() != want->name()) {
        return fail(fmt::format("{} is compared with a value that is not a {} object",
                                key.kind == Operand::Kind::Self ? "SELF" : key.relationship->name(), want->name()));
      }
      out = Value(object->objectID().primaryKey());
      return true;
    }
    switch (v.type()) {
      case Value::Type::Bool:
      case Value::Type::Number:
      case Value::Type::String:
      case Value::Type::Data:
      case Value::Type::Date:
        out = v;
        return true;
      default:
        return fail(fmt::format("\"{}\" is compared with a value that cannot be stored",
                                key.attribute ? key.attribute->name() : std::string("?")));
    }
  }

  // The order of bind calls is the order of the placeholders in the text.
  std::string bind(Value v) {
    bindings_.push_back(std::move(v));
    return "?";
  }

  bool comparison(const Predicate& p, std::string& out) {
    Operand left, right;
    if (!resolve(p.left(), left) || !resolve(p.right(), right)) return false;
    Op op = p.op();
    // A lone constant on the left is swapped to the right, and ordering operators are mirrored.
    // IN, BETWEEN and the string operators have no mirror, so they fail here.
    if (left.kind == Operand::Kind::Constant && right.kind != Operand::Kind::Constant) {
      // "5 < key" reads as "key > 5".
      switch (op) {
        case Op::EqualTo:
        case Op::NotEqualTo:
          break;
        case Op::LessThan:
          op = Op::GreaterThan;
          break;
        case Op::LessThanOrEqualTo:
          op = Op::GreaterThanOrEqualTo;
          break;
        case Op::GreaterThan:
          op = Op::LessThan;
          break;
        case Op::GreaterThanOrEqualTo:
          op = Op::LessThanOrEqualTo;
          break;
        default:
          return fail("the key must stand on the left of " + p.predicateFormat());
      }
      std::swap(left, right);
    }
    // Still a constant after the swap means both sides were constants.
    if (left.kind == Operand::Kind::Constant) return fail("a comparison needs a key: " + p.predicateFormat());
    // Only the two option bits are kept, and they are passed as a number to the SQL function.
    unsigned flags = p.options() & (Predicate::CaseInsensitive | Predicate::DiacriticInsensitive);
    bool keyToKey = right.kind != Operand::Kind::Constant;
    const std::string& l = left.sql;

    if (op == Op::In || op == Op::Between) {
      if (keyToKey) return fail("IN and BETWEEN need values on the right: " + p.predicateFormat());
      // A null array matches no row.
      if (right.value.isNull()) {
        out += "0";
        return true;
      }
      if (!right.value.isArray()) return fail("IN and BETWEEN need an array of values: " + p.predicateFormat());
      const Value::Array& items = right.value.array();
      if (op == Op::Between) {
        if (items.size() != 2) return fail("BETWEEN needs two bounds: " + p.predicateFormat());
        Value lo, hi;
        if (!bindable(left, items[0], lo) || !bindable(left, items[1], hi)) return false;
        // A null bound matches nothing. The IS NOT NULL term turns a NULL column's result from
        // NULL into false, so a NOT around it still selects such rows.
        if (lo.isNull() || hi.isNull()) {
          out += "0";
          return true;
        }
        // Placeholders are taken one statement at a time: bindings follow the text's order.
        std::string low = bind(lo);
        std::string high = bind(hi);
        out += fmt::format("({} >= {} AND {} <= {} AND {} IS NOT NULL)", l, low, l, high, l);
        return true;
      }
      // Nulls become a separate IS NULL test, since IN never matches NULL. For example, key IN {1,
      // nil, 3} gives ((key IN (?, ?) AND key IS NOT NULL) OR key IS NULL), binding 1 and 3. An
      // empty array gives 0.
      std::vector<Value> values;
      bool hasNull = false;
      for (const Value& item : items) {
        Value b;
        if (!bindable(left, item, b)) return false;
        if (b.isNull()) {
          hasNull = true;
        } else {
          values.push_back(std::move(b));
        }
      }
      std::vector<std::string> parts;
      if (!values.empty()) {
        // With options, IN becomes one option-aware equality test (code 0) per value, joined by
        // OR.
        if (flags) {
          std::string any = "(";
          for (size_t i = 0; i < values.size(); ++i) {
            if (i) any += " OR ";
            std::string placeholder = bind(values[i]);
            any += fmt::format("twyn_string_op(0, {}, {}, {})", flags, l, placeholder);
          }
          parts.push_back(any + ")");
        } else {
          std::string list;
          for (size_t i = 0; i < values.size(); ++i) list += (i ? ", " : "") + bind(values[i]);
          parts.push_back(fmt::format("({} IN ({}) AND {} IS NOT NULL)", l, list, l));
        }
      }
      if (hasNull) parts.push_back(fmt::format("{} IS NULL", l));
      if (parts.empty()) {
        out += "0";
      } else {
        out += "(" + parts[0] + (parts.size() > 1 ? " OR " + parts[1] : std::string()) + ")";
      }
      return true;
    }

    // A null constant gets no placeholder; each operator below handles it itself.
    std::string r;
    bool rightIsNull = false;
    if (keyToKey) {
      r = right.sql;
    } else {
      Value b;
      if (!bindable(left, right.value, b)) return false;
      rightIsNull = b.isNull();
      if (!rightIsNull) r = bind(std::move(b));
    }

    auto stringOp = [&](int code) {
      // The operation and option codes are this file's own numbers, not values from outside.
      return fmt::format("twyn_string_op({}, {}, {}, {})", code, flags, l, r);
    };

    switch (op) {
      case Op::EqualTo:
      case Op::NotEqualTo: {
        bool equal = op == Op::EqualTo;
        // IS rather than = gives true or false even when a side is NULL, so "key != 5" also
        // matches rows whose column is NULL.
        if (rightIsNull) {
          out += fmt::format("({} IS {}NULL)", l, equal ? "" : "NOT ");
        } else if (flags) {
          out += fmt::format("({}{})", equal ? "" : "NOT ", stringOp(0));
        } else {
          out += fmt::format("({} IS {}{})", l, equal ? "" : "NOT ", r);
        }
        return true;
      }
      case Op::LessThan:
      case Op::LessThanOrEqualTo:
      case Op::GreaterThan:
      case Op::GreaterThanOrEqualTo: {
        // Ordering against nil matches nothing. Each compared column is tested IS NOT NULL so a
        // NULL gives false, not NULL, under NOT.
        if (rightIsNull) {
          out += "0";
          return true;
        }
        const char* sqlOp = op == Op::LessThan            ? "<"
                            : op == Op::LessThanOrEqualTo ? "<="
                            : op == Op::GreaterThan       ? ">"
                                                          : ">=";
        out += fmt::format("({} {} {} AND {} IS NOT NULL", l, sqlOp, r, l);
        if (keyToKey) out += fmt::format(" AND {} IS NOT NULL", r);
        out += ")";
        return true;
      }
      case Op::BeginsWith:
      case Op::EndsWith:
      case Op::Contains: {
        // A constant here must be a string, or null, which matches nothing. Codes 1, 2 and 3
        // select begins, ends and contains.
        if (!keyToKey && !rightIsNull && !right.value.isString()) {
          return fail("BEGINSWITH, ENDSWITH and CONTAINS need a string: " + p.predicateFormat());
        }
        if (rightIsNull) {
          out += "0";
          return true;
        }
        out += stringOp(op == Op::BeginsWith ? 1 : op == Op::EndsWith ? 2 : 3);
        return true;
      }
      default:
        break;
    }
    return fail("unsupported comparison " + p.predicateFormat());
  }

  const EntityDescription& entity_;
  std::vector<Value>& bindings_;
  DataError* error_;
};

}  // namespace

// sql and bindings are appended to, not cleared, so new placeholders and values line up with any
// already present.
bool SqlPredicateCompiler::compile(const Predicate& predicate, const EntityDescription& entity, std::string& sql,
                                   std::vector<Value>& bindings, DataError* error) {
  return Compiler(entity, bindings, error).compile(predicate, sql);
}

}  // namespace platform
