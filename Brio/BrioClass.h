#pragma once
// BrioClass: the class object of the object form. The value classes (number, string, byte array,
// array, dictionary, under the phone's names "NSNumber", "NSString", "NSData", "NSArray",
// "NSDictionary" and their mutable forms) and every record class (BrioObject and its subclasses,
// declared with BRIO_OBJECT) have one. Classes are found by name, know their superclass, make
// records, and list the properties a record class declares itself.

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Data.h"
#include "platform/foundation/Value.h"

class BrioObject;
struct BrioDeclaredProperty;

class BrioClass {
 public:
  enum class Kind { Object, Number, String, Data, Array, Dictionary, Record };

  using Factory = std::function<std::shared_ptr<BrioObject>()>;
  using PropertyList = std::vector<BrioDeclaredProperty>;

  // A value class.
  BrioClass(std::string name, Kind kind, const BrioClass* superclass);
  // A record class: its initialiser, its type name (nullptr: none) and the properties it declares.
  BrioClass(std::string name, const BrioClass* superclass, Factory factory, const char* brioType,
            std::function<PropertyList()> properties);
  ~BrioClass();

  const std::string& name() const { return name_; }
  Kind kind() const { return kind_; }
  const BrioClass* superclass() const { return superclass_; }
  bool isSubclassOfClass(const BrioClass& other) const;
  // Whether the value is an instance of this class or of a subclass.
  bool isKindOfValue(const platform::Value& value) const;

  // Record classes: a new record made with the class's initialiser (nullptr for value classes).
  std::shared_ptr<BrioObject> createObject() const;
  // The dotted type name under which an attribute set stores the class's records, if any.
  const std::optional<std::string>& brioType() const { return brioType_; }
  // The properties the class declares itself (not those of its superclasses).
  const PropertyList& declaredProperties() const;
  // Name -> type code of each declared, writable property.
  std::map<std::string, std::string> brioPropertiesWithEncodedTypes() const;

  // A new record of the class read from the bytes as a top-level record; nullptr for empty bytes
  // or after a failure (logged).
  std::shared_ptr<BrioObject> fromData(const platform::Data& data) const;
  // A record of the class read from bytes holding it as a nested record at tag 0. Raises BrioError.
  std::shared_ptr<BrioObject> objectWithAttributeData(const platform::Data& data) const;

  // The record made once per class with its initialiser, whose values are the class's defaults.
  std::shared_ptr<BrioObject> referenceObject() const;

  // The class of this name, or nullptr.
  static const BrioClass* named(std::string_view name);
  // Makes the class findable by name; answers true (for use in static initialisers).
  static bool registerClass(const BrioClass& cls);

  static const BrioClass& numberClass();
  static const BrioClass& stringClass();
  static const BrioClass& dataClass();
  static const BrioClass& arrayClass();
  static const BrioClass& dictionaryClass();

 private:
  std::string name_;
  Kind kind_;
  const BrioClass* superclass_;
  Factory factory_;
  std::optional<std::string> brioType_;
  std::function<PropertyList()> propertiesFactory_;
  mutable std::once_flag propertiesOnce_;
  mutable std::unique_ptr<PropertyList> properties_;
  mutable std::shared_ptr<BrioObject> reference_;
};
