#pragma once
// platform::Value: the dynamic value of the phone's collections (null, bool, numbers keeping
// their storage width, strings, bytes, dates, arrays, dictionaries and archived objects).
// Values have value semantics; arrays and dictionaries are shared until written (copy on write).

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "platform/foundation/Data.h"
#include "platform/foundation/Date.h"

namespace platform {

// An object that can be held in a Value (a record, an archived object).
class ValueObject {
 public:
  virtual ~ValueObject() = default;
  virtual std::string className() const = 0;
};

class Value {
 public:
  enum class Type { Null, Bool, Number, String, Data, Date, Array, Dictionary, Object };
  // The number's storage, which decides how it is written back out.
  enum class NumberKind { Int8, Int16, Int32, Int64, UInt8, UInt16, UInt32, UInt64, Float, Double };

  using Array = std::vector<Value>;
  using Dictionary = std::map<Value, Value>;

  Value() = default;
  Value(std::nullptr_t) {}
  Value(bool b) : v_(b) {}
  template <typename T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>, int> = 0>
  Value(T n) {
    if constexpr (std::is_signed_v<T>) {
      v_ = Number{kindForSigned(sizeof(T)), {.i = static_cast<int64_t>(n)}};
    } else {
      v_ = Number{kindForUnsigned(sizeof(T)), {.u = static_cast<uint64_t>(n)}};
    }
  }
  Value(float f) : v_(Number{NumberKind::Float, {.d = f}}) {}
  Value(double d) : v_(Number{NumberKind::Double, {.d = d}}) {}
  Value(const char* s) : v_(std::string(s)) {}
  Value(std::string_view s) : v_(std::string(s)) {}
  Value(std::string s) : v_(std::move(s)) {}
  Value(platform::Data d) : v_(std::make_shared<platform::Data>(std::move(d))) {}
  Value(platform::Date d) : v_(d) {}
  Value(Array a) : v_(std::make_shared<Array>(std::move(a))) {}
  Value(Dictionary d) : v_(std::make_shared<Dictionary>(std::move(d))) {}
  Value(std::shared_ptr<ValueObject> o);

  // A number of the given storage from an integer or floating value.
  static Value number(NumberKind kind, int64_t i);
  static Value number(NumberKind kind, double d);
  static Value emptyArray() { return Value(Array{}); }
  static Value emptyDictionary() { return Value(Dictionary{}); }

  Type type() const;
  bool isNull() const { return type() == Type::Null; }
  bool isBool() const { return type() == Type::Bool; }
  bool isNumber() const { return type() == Type::Number; }
  bool isString() const { return type() == Type::String; }
  bool isData() const { return type() == Type::Data; }
  bool isDate() const { return type() == Type::Date; }
  bool isArray() const { return type() == Type::Array; }
  bool isDictionary() const { return type() == Type::Dictionary; }
  bool isObject() const { return type() == Type::Object; }
  // Bools count as numbers for these two, as on the phone.
  bool isIntegral() const;
  bool isFloating() const;

  // Storage of a number (Int8 for a bool); Int64 for anything else.
  NumberKind numberKind() const;
  // The phone's one-letter storage code: c s i q C S I Q f d (bool is 'c').
  char objCType() const;

  // Numeric views, converting like the phone's number and string accessors: numbers convert,
  // strings parse their leading number, anything else gives 0.
  bool boolValue() const;
  int32_t intValue() const { return static_cast<int32_t>(int64Value()); }
  int64_t int64Value() const;
  uint32_t unsignedIntValue() const { return static_cast<uint32_t>(uint64Value()); }
  uint64_t uint64Value() const;
  double doubleValue() const;

  // Typed views: an empty value of the kind when the value is of another kind.
  const std::string& string() const;
  const platform::Data& data() const;
  platform::Date date() const;
  const Array& array() const;
  const Dictionary& dictionary() const;
  std::shared_ptr<ValueObject> object() const;
  template <typename T>
  std::shared_ptr<T> objectAs() const { return std::dynamic_pointer_cast<T>(object()); }

  // Text of a string or a number ("%@" of the phone); "" for other kinds.
  std::string description() const;

  // Mutable access; turns a null value into an empty array/dictionary first.
  Array& mutableArray();
  Dictionary& mutableDictionary();

  // Dictionary access; a missing key (or a non-dictionary) gives a null value.
  const Value& operator[](const Value& key) const;
  const Value& operator[](const char* key) const { return (*this)[Value(key)]; }
  const Value* find(const Value& key) const;
  bool contains(const Value& key) const { return find(key) != nullptr; }
  void set(const Value& key, Value v);
  void erase(const Value& key);
  // Array access; out of range gives a null value.
  const Value& at(size_t index) const;
  void push(Value v);

  // Elements of an array or dictionary, bytes of data, 0 otherwise.
  size_t size() const;
  bool empty() const { return size() == 0; }

  bool operator==(const Value& other) const;
  bool operator<(const Value& other) const;

  static const Value& null();

 private:
  struct Number {
    NumberKind kind;
    union {
      int64_t i;
      uint64_t u;
      double d;
    } n;
  };
  static constexpr NumberKind kindForSigned(size_t size) {
    return size == 1 ? NumberKind::Int8 : size == 2 ? NumberKind::Int16 : size == 4 ? NumberKind::Int32 : NumberKind::Int64;
  }
  static constexpr NumberKind kindForUnsigned(size_t size) {
    return size == 1 ? NumberKind::UInt8 : size == 2 ? NumberKind::UInt16 : size == 4 ? NumberKind::UInt32 : NumberKind::UInt64;
  }
  struct ObjectBox {
    std::shared_ptr<ValueObject> object;
  };

  std::variant<std::monostate, bool, Number, std::string, std::shared_ptr<platform::Data>, platform::Date,
               std::shared_ptr<Array>, std::shared_ptr<Dictionary>, ObjectBox>
      v_;
};

}  // namespace platform
