#pragma once
// UniAttribute: the object form's attribute set: a dictionary from a value's name to a dictionary
// from a type name to the value's bytes (the value written as one field at tag 0). It is a
// version-2 record with the single field "briov2_p_0_r_uniAttributes__b0x9i_M09ONSStringM09ONSStringONSData".
// Beside it stand the operations that put a value of each kind into a set and take it out again.
// The puts and gets raise BrioError when the stored bytes do not read as asked.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "Brio/BrioObjectV2.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/Value.h"

class UniAttribute : public BrioObjectV2 {
 public:
  // name -> (type name -> bytes).
  const platform::Value& brio_uniAttributes() const { return uniAttributes; }
  void setBrio_uniAttributes(platform::Value attributes) { uniAttributes = std::move(attributes); }

  // A new set read from the bytes of an encoded set; an empty set for absent bytes. Raises
  // BrioError for bytes that do not hold a set (zero bytes among them: the map is required).
  static std::shared_ptr<UniAttribute> fromAttributeData(const std::optional<platform::Data>& bytes);
  // The encoded set: its dictionary as a map at tag 0.
  platform::Data attributeData() const;

  // Stores {type: bytes} under the name, replacing whatever the name held.
  void setAttrValue(const platform::Data& bytes, const std::string& name, const std::string& type);
  // The bytes stored under the name, whatever their type name (the last one when several are
  // stored); absent when the name is absent.
  std::optional<platform::Data> attrValueWithName(const std::string& name, const std::string& type = {}) const;
  // The first type name stored under the name, or absent.
  std::optional<std::string> typeNameWithName(const std::string& name) const;

  // ---- putting values ----

  // A byte array ("list<char>"), string ("string"), number (its one-letter storage code) or
  // version-2 record (its class's type name; a class without one raises).
  static void setInAttributes(const platform::Value& value, UniAttribute& attributes, const std::string& name);
  // A record or an array under the given type name (absent: raises).
  static void setInAttributes(const platform::Value& value, UniAttribute& attributes, const std::string& name,
                              const std::optional<std::string>& type);
  static void setBool(bool value, UniAttribute& attributes, const std::string& name);
  static void setChar(int8_t value, UniAttribute& attributes, const std::string& name);
  static void setShort(int16_t value, UniAttribute& attributes, const std::string& name);
  static void setInt(int32_t value, UniAttribute& attributes, const std::string& name);
  static void setLonglong(int64_t value, UniAttribute& attributes, const std::string& name);
  static void setFloat(float value, UniAttribute& attributes, const std::string& name);
  static void setDouble(double value, UniAttribute& attributes, const std::string& name);

  // ---- getting values: absent (or 0, 0.0, false) for a name that is absent ----

  static std::optional<platform::Data> dataWithName(const std::string& name, const UniAttribute& attributes);
  static std::optional<std::string> stringWithName(const std::string& name, const UniAttribute& attributes);
  static platform::Value arrayWithName(const std::string& name, const UniAttribute& attributes,
                                       const BrioDescription& element);
  static platform::Value numberWithName(const std::string& name, const UniAttribute& attributes);
  static bool boolValueWithName(const std::string& name, const UniAttribute& attributes);
  static int8_t charValueWithName(const std::string& name, const UniAttribute& attributes);
  static int16_t shortValueWithName(const std::string& name, const UniAttribute& attributes);
  static int32_t intValueWithName(const std::string& name, const UniAttribute& attributes);
  static int64_t longlongValueWithName(const std::string& name, const UniAttribute& attributes);
  static float floatValueWithName(const std::string& name, const UniAttribute& attributes);
  static double doubleValueWithName(const std::string& name, const UniAttribute& attributes);
  // The record stored under the name, read as the class (any stored type name is accepted).
  static std::shared_ptr<BrioObject> objectWithName(const std::string& name, const std::optional<std::string>& type,
                                                    const UniAttribute& attributes, const BrioClass& cls);
  static std::shared_ptr<BrioObject> objectWithName(const std::string& name, const UniAttribute& attributes,
                                                    const BrioClass& cls);
  template <typename T>
  static std::shared_ptr<T> objectWithName(const std::string& name, const UniAttribute& attributes) {
    return std::dynamic_pointer_cast<T>(objectWithName(name, attributes, T::brioClassInfo()));
  }

  platform::Value uniAttributes = platform::Value::emptyDictionary();

  BRIO_OBJECT(UniAttribute, BrioObjectV2, nullptr,
              ::BrioDeclaredProperty::make("briov2_p_0_r_uniAttributes__b0x9i_M09ONSStringM09ONSStringONSData",
                                           "uniAttributes", &BrioSelf::uniAttributes, "NSMutableDictionary"))
};
