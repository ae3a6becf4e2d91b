/*
 * Implements the variant-backed dynamic value: construction, typed and numeric reads with
 * conversions, copy-on-write collection writes, dictionary and array lookup, and a total ordering
 * that serves both as equality and as the key order of Dictionary. Reads never fail: a read of the
 * wrong kind returns a shared empty instance or 0, and a lookup that misses returns the shared
 * null value, so returned references stay valid. The writers replace a shared array or dictionary
 * pointer with a private copy before changing it, so Values copied earlier keep their contents.
 */
#include "platform/foundation/Value.h"

#include <cmath>
#include <cstdlib>
#include <fmt/format.h>

#include "platform/foundation/Immortal.h"

namespace platform {

namespace {
// Shared empties returned by the typed views when the value holds another kind; as namespace
// statics they outlive any Value that hands out a reference to them.
const std::string kEmptyString;
const platform::Data kEmptyData;
const Value::Array kEmptyArray;
const Value::Dictionary kEmptyDictionary;

bool isSigned(Value::NumberKind k) {
  return k == Value::NumberKind::Int8 || k == Value::NumberKind::Int16 || k == Value::NumberKind::Int32 ||
         k == Value::NumberKind::Int64;
}
bool isFloat(Value::NumberKind k) { return k == Value::NumberKind::Float || k == Value::NumberKind::Double; }

// Leading number of a text, as the phone's string accessors read it.
double leadingDouble(const std::string& s) { return std::strtod(s.c_str(), nullptr); }
// strtod and strtoll skip leading whitespace and stop at the first character that does not fit, so
// "12abc" reads as 12 and "abc" as 0.
int64_t leadingInt(const std::string& s) { return std::strtoll(s.c_str(), nullptr, 10); }
}  // namespace

// A null pointer leaves the value null instead of holding an empty object.
Value::Value(std::shared_ptr<ValueObject> o) {
  if (o) v_ = ObjectBox{std::move(o)};
}

Value Value::number(NumberKind kind, int64_t i) {
  Value v;
  if (isFloat(kind)) {
    v.v_ = Number{kind, {.d = static_cast<double>(i)}};
  } else {
    // Integer kinds are cut to their width: Int8 with 300 keeps 44, Int8 with 200 keeps -56, UInt8
    // with -1 keeps 255; Int64 takes the default branch unchanged.
    Number n{kind, {.i = i}};
    // Keep the value within its storage, as a store into that width would.
    switch (kind) {
      case NumberKind::Int8: n.n.i = static_cast<int8_t>(i); break;
      case NumberKind::Int16: n.n.i = static_cast<int16_t>(i); break;
      case NumberKind::Int32: n.n.i = static_cast<int32_t>(i); break;
      case NumberKind::UInt8: n.n.u = static_cast<uint8_t>(i); break;
      case NumberKind::UInt16: n.n.u = static_cast<uint16_t>(i); break;
      case NumberKind::UInt32: n.n.u = static_cast<uint32_t>(i); break;
      case NumberKind::UInt64: n.n.u = static_cast<uint64_t>(i); break;
      default: break;
    }
    v.v_ = n;
  }
  return v;
}

Value Value::number(NumberKind kind, double d) {
  if (kind == NumberKind::Float) return Value(static_cast<float>(d));
  if (kind == NumberKind::Double) return Value(d);
  // Doubles at or above 2^63 do not fit int64_t, so UInt64 takes them directly; 1e19 is stored as
  // 10000000000000000000 instead of going through the int64 path.
  if (kind == NumberKind::UInt64 && d >= 9223372036854775808.0) {
    Value v;
    v.v_ = Number{kind, {.u = static_cast<uint64_t>(d)}};
    return v;
  }
  return number(kind, static_cast<int64_t>(d));
}

// Relies on the alternatives of v_ being declared in the same order as Type, so the variant index
// is the Type.
Value::Type Value::type() const { return static_cast<Type>(v_.index()); }

bool Value::isIntegral() const {
  if (isBool()) return true;
  if (auto* n = std::get_if<Number>(&v_)) return !isFloat(n->kind);
  return false;
}

bool Value::isFloating() const {
  if (auto* n = std::get_if<Number>(&v_)) return isFloat(n->kind);
  return false;
}

Value::NumberKind Value::numberKind() const {
  if (auto* n = std::get_if<Number>(&v_)) return n->kind;
  // Int8 for a bool matches its 'c' code in objCType.
  if (isBool()) return NumberKind::Int8;
  return NumberKind::Int64;
}

char Value::objCType() const {
  switch (numberKind()) {
    case NumberKind::Int8: return 'c';
    case NumberKind::Int16: return 's';
    case NumberKind::Int32: return 'i';
    case NumberKind::Int64: return 'q';
    case NumberKind::UInt8: return 'C';
    case NumberKind::UInt16: return 'S';
    case NumberKind::UInt32: return 'I';
    case NumberKind::UInt64: return 'Q';
    case NumberKind::Float: return 'f';
    case NumberKind::Double: return 'd';
  }
  return 'q';
}

bool Value::boolValue() const {
  if (auto* b = std::get_if<bool>(&v_)) return *b;
  if (auto* s = std::get_if<std::string>(&v_)) {
    // The phone's string bool: true for a leading Y, y, T, t or a non-zero digit.
    for (char c : *s) {
      // Whitespace, signs and zeros are skipped: "  -0y" and "007" are true, while "00" and "0.5"
      // are false because the '.' ends the scan.
      if (c == ' ' || c == '\t' || c == '+' || c == '-' || c == '0') continue;
      return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
    }
    return false;
  }
  if (isFloating()) return doubleValue() != 0;
  return int64Value() != 0;
}

int64_t Value::int64Value() const {
  if (auto* n = std::get_if<Number>(&v_)) {
    if (isFloat(n->kind)) {
      // NaN gives 0 and out-of-range doubles clamp to the int64 limits instead of converting, so
      // 1e30 gives INT64_MAX.
      if (std::isnan(n->n.d)) return 0;
      if (n->n.d >= 9223372036854775807.0) return INT64_MAX;
      if (n->n.d <= -9223372036854775808.0) return INT64_MIN;
      return static_cast<int64_t>(n->n.d);
    }
    return n->n.i;
  }
  if (auto* b = std::get_if<bool>(&v_)) return *b ? 1 : 0;
  if (auto* s = std::get_if<std::string>(&v_)) return leadingInt(*s);
  return 0;
}

uint64_t Value::uint64Value() const {
  if (auto* n = std::get_if<Number>(&v_)) {
    if (isFloat(n->kind)) {
      // Zero, negatives and NaN go through int64Value, so -1.0 gives the same result as the
      // integer -1 cast to uint64_t, and NaN gives 0.
      if (std::isnan(n->n.d) || n->n.d <= 0) return static_cast<uint64_t>(int64Value());
      if (n->n.d >= 18446744073709551615.0) return UINT64_MAX;
      return static_cast<uint64_t>(n->n.d);
    }
    return n->n.u;
  }
  // Strings parse as unsigned so values above INT64_MAX survive; bools and other kinds fall back
  // to int64Value.
  if (auto* s = std::get_if<std::string>(&v_)) return std::strtoull(s->c_str(), nullptr, 10);
  return static_cast<uint64_t>(int64Value());
}

double Value::doubleValue() const {
  if (auto* n = std::get_if<Number>(&v_)) {
    if (isFloat(n->kind)) return n->n.d;
    if (isSigned(n->kind)) return static_cast<double>(n->n.i);
    return static_cast<double>(n->n.u);
  }
  if (auto* b = std::get_if<bool>(&v_)) return *b ? 1 : 0;
  if (auto* s = std::get_if<std::string>(&v_)) return leadingDouble(*s);
  return 0;
}

const std::string& Value::string() const {
  if (auto* s = std::get_if<std::string>(&v_)) return *s;
  return kEmptyString;
}

const platform::Data& Value::data() const {
  if (auto* d = std::get_if<std::shared_ptr<platform::Data>>(&v_)) return **d;
  return kEmptyData;
}

platform::Date Value::date() const {
  if (auto* d = std::get_if<platform::Date>(&v_)) return *d;
  return platform::Date();
}

const Value::Array& Value::array() const {
  if (auto* a = std::get_if<std::shared_ptr<Array>>(&v_)) return **a;
  return kEmptyArray;
}

const Value::Dictionary& Value::dictionary() const {
  if (auto* d = std::get_if<std::shared_ptr<Dictionary>>(&v_)) return **d;
  return kEmptyDictionary;
}

std::shared_ptr<ValueObject> Value::object() const {
  if (auto* o = std::get_if<ObjectBox>(&v_)) return o->object;
  return nullptr;
}

std::string Value::description() const {
  if (auto* s = std::get_if<std::string>(&v_)) return *s;
  if (auto* b = std::get_if<bool>(&v_)) return *b ? "1" : "0";
  if (auto* n = std::get_if<Number>(&v_)) {
    if (isFloat(n->kind)) {
      double d = n->n.d;
      // A Float is narrowed back before formatting so fmt prints its shortest float form, 0.1f as
      // 0.1 rather than the longer double expansion of the stored value.
      if (n->kind == NumberKind::Float) return fmt::format("{}", static_cast<float>(d));
      return fmt::format("{}", d);
    }
    if (isSigned(n->kind)) return fmt::format("{}", n->n.i);
    return fmt::format("{}", n->n.u);
  }
  return {};
}

Value::Array& Value::mutableArray() {
  // Any non-array, not only null, is replaced by an empty array; a shared array is cloned first,
  // so other Values holding the same pointer keep the old contents.
  auto* a = std::get_if<std::shared_ptr<Array>>(&v_);
  if (!a) {
    v_ = std::make_shared<Array>();
    a = std::get_if<std::shared_ptr<Array>>(&v_);
  } else if (a->use_count() > 1) {
    *a = std::make_shared<Array>(**a);
  }
  return **a;
}

Value::Dictionary& Value::mutableDictionary() {
  // Same rules as mutableArray: any non-dictionary becomes an empty one, and a shared dictionary
  // is cloned before the reference is handed out.
  auto* d = std::get_if<std::shared_ptr<Dictionary>>(&v_);
  if (!d) {
    v_ = std::make_shared<Dictionary>();
    d = std::get_if<std::shared_ptr<Dictionary>>(&v_);
  } else if (d->use_count() > 1) {
    *d = std::make_shared<Dictionary>(**d);
  }
  return **d;
}

const Value& Value::null() {
  // One shared null instance, so operator[] and at can return a reference on a miss.
  static const Immortal<Value> n;
  return *n;
}

const Value* Value::find(const Value& key) const {
  auto* d = std::get_if<std::shared_ptr<Dictionary>>(&v_);
  if (!d) return nullptr;
  // Keys match through compare, so lookup works by value across number storages: Int8 1, UInt64 1,
  // Double 1.0 and true all find the same entry.
  auto it = (*d)->find(key);
  return it == (*d)->end() ? nullptr : &it->second;
}

const Value& Value::operator[](const Value& key) const {
  const Value* v = find(key);
  return v ? *v : null();
}

// Turns any non-dictionary into a dictionary first, dropping what it held.
void Value::set(const Value& key, Value v) { mutableDictionary()[key] = std::move(v); }

void Value::erase(const Value& key) {
  // Unlike set, erase leaves a non-dictionary untouched.
  if (isDictionary()) mutableDictionary().erase(key);
}

const Value& Value::at(size_t index) const {
  const Array& a = array();
  // A non-array reads as the empty array, so every index then gives null.
  return index < a.size() ? a[index] : null();
}

void Value::push(Value v) { mutableArray().push_back(std::move(v)); }

size_t Value::size() const {
  switch (type()) {
    case Type::Array: return array().size();
    case Type::Dictionary: return dictionary().size();
    case Type::Data: return data().size();
    default: return 0;
  }
}

namespace {
// Numbers compare by value across storages, as the phone's numbers do.
int compareNumbers(const Value& a, const Value& b) {
  // If either side is floating both are compared as doubles, so Int32 3 against Double 2.5 gives
  // 1.
  if (a.isFloating() || b.isFloating()) {
    double x = a.doubleValue(), y = b.doubleValue();
    return x < y ? -1 : x > y ? 1 : 0;
  }
  // Bools count as signed here, matching their Int8 kind.
  bool au = !isSigned(a.numberKind()) && !a.isBool();
  bool bu = !isSigned(b.numberKind()) && !b.isBool();
  if (au && bu) {
    uint64_t x = a.uint64Value(), y = b.uint64Value();
    return x < y ? -1 : x > y ? 1 : 0;
  }
  if (!au && !bu) {
    int64_t x = a.int64Value(), y = b.int64Value();
    return x < y ? -1 : x > y ? 1 : 0;
  }
  // One signed, one unsigned.
  if (au) {
    // An unsigned value is greater than any negative signed one; otherwise both fit uint64_t, so
    // UInt64 max against Int64 -1 gives 1.
    int64_t y = b.int64Value();
    if (y < 0) return 1;
    uint64_t x = a.uint64Value();
    return x < static_cast<uint64_t>(y) ? -1 : x > static_cast<uint64_t>(y) ? 1 : 0;
  }
  int64_t x = a.int64Value();
  if (x < 0) return -1;
  uint64_t y = b.uint64Value();
  return static_cast<uint64_t>(x) < y ? -1 : static_cast<uint64_t>(x) > y ? 1 : 0;
}

int rank(Value::Type t) {
  // Bools and numbers share one rank so that they compare by value.
  return t == Value::Type::Bool ? static_cast<int>(Value::Type::Number) : static_cast<int>(t);
}

int compare(const Value& a, const Value& b) {
  int ra = rank(a.type()), rb = rank(b.type());
  // Different kinds order by Type index (Null, bools and numbers, String, Data, Date, Array,
  // Dictionary, Object), making a total order so Value can key a std::map.
  if (ra != rb) return ra < rb ? -1 : 1;
  switch (a.type()) {
    case Value::Type::Null: return 0;
    case Value::Type::Bool:
    case Value::Type::Number: return compareNumbers(a, b);
    // Strings compare bytewise through std::string::compare.
    case Value::Type::String: return a.string().compare(b.string()) < 0 ? -1 : a.string() == b.string() ? 0 : 1;
    case Value::Type::Data: return a.data() < b.data() ? -1 : a.data() == b.data() ? 0 : 1;
    case Value::Type::Date: return a.date() < b.date() ? -1 : a.date() == b.date() ? 0 : 1;
    case Value::Type::Array: {
      const auto &x = a.array(), &y = b.array();
      // Arrays compare element by element; when one is a prefix of the other, the shorter comes
      // first.
      for (size_t i = 0; i < x.size() && i < y.size(); ++i) {
        int c = compare(x[i], y[i]);
        if (c) return c;
      }
      return x.size() < y.size() ? -1 : x.size() > y.size() ? 1 : 0;
    }
    case Value::Type::Dictionary: {
      const auto &x = a.dictionary(), &y = b.dictionary();
      auto i = x.begin();
      auto j = y.begin();
      // Both maps are walked in key order, comparing key then value at each step, and size decides
      // only when all shared pairs are equal.
      for (; i != x.end() && j != y.end(); ++i, ++j) {
        int c = compare(i->first, j->first);
        if (c) return c;
        c = compare(i->second, j->second);
        if (c) return c;
      }
      return x.size() < y.size() ? -1 : x.size() > y.size() ? 1 : 0;
    }
    case Value::Type::Object: {
      // Objects compare by address, so two distinct objects are never equal even with the same
      // contents.
      auto x = a.object().get(), y = b.object().get();
      return x < y ? -1 : x > y ? 1 : 0;
    }
  }
  return 0;
}
}  // namespace

// Equality goes through compare, so it follows the cross-storage number rules, and true == 1
// holds.
bool Value::operator==(const Value& other) const { return compare(*this, other) == 0; }
bool Value::operator<(const Value& other) const { return compare(*this, other) < 0; }

}  // namespace platform
