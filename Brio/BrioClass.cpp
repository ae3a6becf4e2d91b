/*
 * Holds the object form's class objects and the name registry that finds them. The ten value
 * classes live in one never-destroyed ValueClasses, and their superclass pointers form chains such
 * as NSMutableString → NSString → NSObject. The registry is seeded with these classes on first
 * use. Record classes join it through registerClass, which also hands them to the keyed
 * unarchiver. Each class builds its property list and its reference record lazily, on first
 * request.
 */
#include "Brio/BrioClass.h"

#include "Brio/BrioDeclaredProperty.h"
#include "Brio/BrioInputStream.h"
#include "Brio/BrioObject.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/foundation/Immortal.h"
#include "platform/foundation/KeyedUnarchiver.h"

namespace {

// Maps a name to its class under the mutex. std::less<> lets named search with a string_view
// without building a std::string. Only pointers are stored, so a registered class must outlive
// every lookup.
struct Registry {
  std::mutex mutex;
  std::map<std::string, const BrioClass*, std::less<>> classes;
};

// The value classes, under the phone's names.
struct ValueClasses {
  // Declared first, so each later member's superclass pointer refers to a member that is already
  // constructed.
  BrioClass object{"NSObject", BrioClass::Kind::Object, nullptr};
  BrioClass number{"NSNumber", BrioClass::Kind::Number, &object};
  BrioClass string{"NSString", BrioClass::Kind::String, &object};
  BrioClass mutableString{"NSMutableString", BrioClass::Kind::String, &string};
  BrioClass data{"NSData", BrioClass::Kind::Data, &object};
  BrioClass mutableData{"NSMutableData", BrioClass::Kind::Data, &data};
  BrioClass array{"NSArray", BrioClass::Kind::Array, &object};
  BrioClass mutableArray{"NSMutableArray", BrioClass::Kind::Array, &array};
  BrioClass dictionary{"NSDictionary", BrioClass::Kind::Dictionary, &object};
  BrioClass mutableDictionary{"NSMutableDictionary", BrioClass::Kind::Dictionary, &dictionary};
};

ValueClasses& valueClasses() {
  // Never destroyed: threads may still use it while the process exits.
  static platform::Immortal<ValueClasses> classesHolder;
  ValueClasses& classes = *classesHolder;
  return classes;
}

Registry& registry() {
  // Built once under the language's thread-safe static initialisation and never deleted. It is
  // filled with the value classes first, so named("NSString") answers before any record class
  // registers.
  static Registry* r = [] {
    auto* fresh = new Registry;
    ValueClasses& v = valueClasses();
    for (const BrioClass* c : {&v.object, &v.number, &v.string, &v.mutableString, &v.data, &v.mutableData, &v.array,
                               &v.mutableArray, &v.dictionary, &v.mutableDictionary}) {
      fresh->classes[c->name()] = c;
    }
    return fresh;
  }();
  return *r;
}

// Guards the creation of every class's reference record.
std::mutex gAssociatedObjectKeyBrioRefObject;

}  // namespace

BrioClass::BrioClass(std::string name, Kind kind, const BrioClass* superclass)
    : name_(std::move(name)), kind_(kind), superclass_(superclass) {}

BrioClass::BrioClass(std::string name, const BrioClass* superclass, Factory factory, const char* brioType,
                     std::function<PropertyList()> properties)
    : name_(std::move(name)),
      kind_(Kind::Record),
      superclass_(superclass),
      factory_(std::move(factory)),
      propertiesFactory_(std::move(properties)) {
  if (brioType) brioType_ = brioType;
}

BrioClass::~BrioClass() = default;

// The walk counts the class itself. For mutableString against the object class it visits
// NSMutableString, NSString, NSObject and answers true at the third step. It answers false once it
// passes the root's null superclass.
bool BrioClass::isSubclassOfClass(const BrioClass& other) const {
  for (const BrioClass* c = this; c; c = c->superclass_) {
    if (c == &other) return true;
  }
  return false;
}

// Object accepts any non-null value, and Number also accepts booleans. Record accepts only a
// BrioObject whose own class descends from this one.
bool BrioClass::isKindOfValue(const platform::Value& value) const {
  switch (kind_) {
    case Kind::Object:
      return !value.isNull();
    case Kind::Number:
      return value.isNumber() || value.isBool();
    case Kind::String:
      return value.isString();
    case Kind::Data:
      return value.isData();
    case Kind::Array:
      return value.isArray();
    case Kind::Dictionary:
      return value.isDictionary();
    case Kind::Record: {
      auto record = value.objectAs<BrioObject>();
      return record && record->brioClass().isSubclassOfClass(*this);
    }
  }
  return false;
}

// Value classes have no factory, so they answer nullptr.
std::shared_ptr<BrioObject> BrioClass::createObject() const {
  return factory_ ? factory_() : nullptr;
}

const BrioClass::PropertyList& BrioClass::declaredProperties() const {
  // call_once lets the first caller build the list while concurrent callers wait. properties_ is
  // never reset afterwards, so the returned reference stays valid as long as the class does.
  std::call_once(propertiesOnce_, [this] {
    properties_ = std::make_unique<PropertyList>(propertiesFactory_ ? propertiesFactory_() : PropertyList{});
  });
  return *properties_;
}

std::map<std::string, std::string> BrioClass::brioPropertiesWithEncodedTypes() const {
  std::map<std::string, std::string> types;
  for (const auto& property : declaredProperties()) {
    if (!property.readOnly) types[property.name] = property.typeCode;
  }
  return types;
}

std::shared_ptr<BrioObject> BrioClass::fromData(const platform::Data& data) const {
  // Empty bytes answer nullptr before any record is made, and a record that fails to read is
  // dropped.
  if (data.empty()) return nullptr;
  auto record = createObject();
  if (!record || !record->fromData(data)) return nullptr;
  return record;
}

std::shared_ptr<BrioObject> BrioClass::objectWithAttributeData(const platform::Data& data) const {
  BrioInputStream stream(data);
  return stream.readObject(0, true, this);
}

std::shared_ptr<BrioObject> BrioClass::referenceObject() const {
  // One lock serves every class. When createObject answers nullptr, reference_ stays empty and the
  // next call tries again.
  std::lock_guard lock(gAssociatedObjectKeyBrioRefObject);
  if (!reference_) reference_ = createObject();
  return reference_;
}

const BrioClass* BrioClass::named(std::string_view name) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  auto it = r.classes.find(name);
  return it == r.classes.end() ? nullptr : it->second;
}

bool BrioClass::registerClass(const BrioClass& cls) {
  {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    // A later class with the same name replaces the earlier one in this map.
    r.classes[cls.name()] = &cls;
  }
  // Record classes are also made by name when an archive holding one is read.
  if (cls.kind() == Kind::Record) {
    // The unarchiver's factory keeps this pointer, so the class must outlive every archive read.
    const BrioClass* c = &cls;
    platform::ClassRegistry::shared().registerClass<platform::Coding, platform::KeyedUnarchiver&>(
        cls.name(), [c](platform::KeyedUnarchiver& coder) -> std::shared_ptr<platform::Coding> {
          return BrioObject::initWithCoder(*c, coder);
        });
  }
  return true;
}

const BrioClass& BrioClass::numberClass() {
  return valueClasses().number;
}
const BrioClass& BrioClass::stringClass() {
  return valueClasses().string;
}
const BrioClass& BrioClass::dataClass() {
  return valueClasses().data;
}
const BrioClass& BrioClass::arrayClass() {
  return valueClasses().array;
}
const BrioClass& BrioClass::dictionaryClass() {
  return valueClasses().dictionary;
}
