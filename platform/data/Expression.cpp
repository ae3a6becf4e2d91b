/*
 * Builds the three kinds of expression through named constructors and renders each as predicate
 * format text: key paths as written, SELF, and constants by their value type.
 */
#include "platform/data/Expression.h"

#include <fmt/format.h>

#include "platform/data/ManagedObject.h"

namespace platform {

Expression Expression::keyPath(std::string key) {
  Expression e;
  e.kind_ = Kind::KeyPath;
  e.key_ = std::move(key);
  return e;
}

Expression Expression::self() {
  Expression e;
  e.kind_ = Kind::Self;
  return e;
}

Expression Expression::constant(Value value) {
  Expression e;
  e.kind_ = Kind::Constant;
  e.value_ = std::move(value);
  return e;
}

namespace {

// Wraps the text in double quotes and puts a backslash before each embedded quote or backslash, so
// a"b comes out as "a\"b".
std::string quoted(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  out += '"';
  return out;
}

std::string constantText(const Value& v) {
  switch (v.type()) {
    case Value::Type::Null:
      return "nil";
    case Value::Type::Bool:
      return v.boolValue() ? "YES" : "NO";
    case Value::Type::Number:
      return v.description();
    case Value::Type::String:
      return quoted(v.string());
    case Value::Type::Data:
      return fmt::format("<{} bytes>", v.data().size());
    case Value::Type::Date:
      // A date prints as its seconds since the reference date, wrapped in a CAST to NSDate.
      return fmt::format("CAST({}, \"NSDate\")", v.date().timeIntervalSinceReferenceDate());
    // Elements recurse and are joined with a comma and a space inside braces, so an array of true
    // and "x" prints {YES, "x"}.
    case Value::Type::Array: {
      std::string out = "{";
      for (size_t i = 0; i < v.array().size(); ++i) {
        if (i) out += ", ";
        out += constantText(v.array()[i]);
      }
      return out + "}";
    }
    case Value::Type::Dictionary:
      return "<dictionary>";
    case Value::Type::Object: {
      // A managed object prints its object ID; any other object prints only its class name.
      if (auto o = v.objectAs<ManagedObject>()) return fmt::format("<{}>", o->objectID().description());
      return fmt::format("<{}>", v.object()->className());
    }
  }
  return "?";
}

}  // namespace

std::string Expression::description() const {
  switch (kind_) {
    case Kind::KeyPath:
      return key_;
    case Kind::Self:
      return "SELF";
    case Kind::Constant:
      return constantText(value_);
  }
  return {};
}

}  // namespace platform
