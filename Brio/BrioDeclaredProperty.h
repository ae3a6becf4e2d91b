#pragma once
// BrioDeclaredProperty: one property that a record class declares: its name, the key through
// which its value is read and written (valueForKey), its type code in the phone's type encoding
// ("i", "q", "d", "@\"NSString\""...), whether it is read-only, and its accessors. Record classes
// list theirs in BRIO_OBJECT with the BRIO_FIELD... and BRIO_PROPERTY macros (BrioObject.h); a
// property named "briov2_p_<tag>_<r|o>_<name>[__b0x9i_<ext>]" is a field of a version-2 record.

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>

#include "platform/foundation/Data.h"
#include "platform/foundation/Value.h"

class BrioObject;

template <typename M, typename = void>
struct BrioPropertyTraits;

// A number value converted to the storage M, as a store into a property of that type does.
template <typename M>
M brioNumberAs(const platform::Value& value) {
  if constexpr (std::is_same_v<M, bool>) {
    return value.boolValue();
  } else if constexpr (std::is_floating_point_v<M>) {
    return static_cast<M>(value.doubleValue());
  } else {
    if (value.isFloating()) {
      double d = std::trunc(value.doubleValue());
      if (!(d >= static_cast<double>(std::numeric_limits<int64_t>::min()) &&
            d < static_cast<double>(std::numeric_limits<int64_t>::max()))) {
        return static_cast<M>(0);
      }
      return static_cast<M>(static_cast<int64_t>(d));
    }
    if constexpr (std::is_signed_v<M>) {
      return static_cast<M>(value.int64Value());
    } else {
      return static_cast<M>(value.uint64Value());
    }
  }
}

template <typename M>
struct BrioPropertyTraits<M, std::enable_if_t<std::is_arithmetic_v<M>>> {
  static std::string typeCode() {
    if constexpr (std::is_same_v<M, bool>)
      return "B";
    else if constexpr (std::is_same_v<M, float>)
      return "f";
    else if constexpr (std::is_same_v<M, double>)
      return "d";
    else if constexpr (std::is_signed_v<M>)
      return sizeof(M) == 1 ? "c" : sizeof(M) == 2 ? "s" : sizeof(M) == 4 ? "i" : "q";
    else
      return sizeof(M) == 1 ? "C" : sizeof(M) == 2 ? "S" : sizeof(M) == 4 ? "I" : "Q";
  }
  static platform::Value get(const M& member) { return platform::Value(member); }
  static void set(M& member, const platform::Value& value) { member = brioNumberAs<M>(value); }
};

template <>
struct BrioPropertyTraits<std::string> {
  static std::string typeCode() { return "@\"NSString\""; }
  static platform::Value get(const std::string& member) { return platform::Value(member); }
  static void set(std::string& member, const platform::Value& value) { member = value.string(); }
};

template <>
struct BrioPropertyTraits<std::optional<std::string>> {
  static std::string typeCode() { return "@\"NSString\""; }
  static platform::Value get(const std::optional<std::string>& member) {
    return member ? platform::Value(*member) : platform::Value();
  }
  static void set(std::optional<std::string>& member, const platform::Value& value) {
    if (value.isNull())
      member.reset();
    else
      member = value.string();
  }
};

template <>
struct BrioPropertyTraits<platform::Data> {
  static std::string typeCode() { return "@\"NSData\""; }
  static platform::Value get(const platform::Data& member) { return platform::Value(member); }
  static void set(platform::Data& member, const platform::Value& value) { member = value.data(); }
};

template <>
struct BrioPropertyTraits<std::optional<platform::Data>> {
  static std::string typeCode() { return "@\"NSData\""; }
  static platform::Value get(const std::optional<platform::Data>& member) {
    return member ? platform::Value(*member) : platform::Value();
  }
  static void set(std::optional<platform::Data>& member, const platform::Value& value) {
    if (value.isNull())
      member.reset();
    else
      member = value.data();
  }
};

// A dynamic value (number, array, dictionary...): its class is given with the declaration.
template <>
struct BrioPropertyTraits<platform::Value> {
  static platform::Value get(const platform::Value& member) { return member; }
  static void set(platform::Value& member, const platform::Value& value) { member = value; }
};

// A nested record.
template <typename R>
struct BrioPropertyTraits<std::shared_ptr<R>, std::enable_if_t<std::is_base_of_v<BrioObject, R>>> {
  static std::string typeCode() { return "@\"" + R::brioClassInfo().name() + "\""; }
  static platform::Value get(const std::shared_ptr<R>& member) {
    return platform::Value(std::static_pointer_cast<platform::ValueObject>(member));
  }
  static void set(std::shared_ptr<R>& member, const platform::Value& value) {
    member = std::dynamic_pointer_cast<R>(value.object());
  }
};

struct BrioDeclaredProperty {
  std::string name;
  std::string key;
  std::string typeCode;
  bool readOnly = false;
  std::function<platform::Value(const BrioObject&)> get;
  std::function<void(BrioObject&, const platform::Value&)> set;

  // A property over a member. className gives the class of a dynamic value (platform::Value)
  // member, which its C++ type does not tell.
  template <typename Self, typename M>
  static BrioDeclaredProperty make(std::string name, std::string key, M Self::*member, const char* className = nullptr,
                                   bool readOnly = false) {
    using Traits = BrioPropertyTraits<M>;
    BrioDeclaredProperty property;
    property.name = std::move(name);
    property.key = std::move(key);
    property.readOnly = readOnly;
    if constexpr (std::is_same_v<M, platform::Value>) {
      property.typeCode = std::string("@\"") + (className ? className : "NSObject") + "\"";
    } else {
      property.typeCode = className ? std::string("@\"") + className + "\"" : Traits::typeCode();
    }
    property.get = [member](const BrioObject& object) { return Traits::get(static_cast<const Self&>(object).*member); };
    if (!readOnly) {
      property.set = [member](BrioObject& object, const platform::Value& value) {
        Traits::set(static_cast<Self&>(object).*member, value);
      };
    }
    return property;
  }

  // The container class an ext describes: "V..." an array, "M..." a dictionary.
  static const char* classForExt(const char* ext) {
    return ext[0] == 'V' ? "NSArray" : ext[0] == 'M' ? "NSDictionary" : "NSObject";
  }
};
