#pragma once
// platform::ManagedObject: one object of an entity, owned by a context. Attribute values are
// reached by key (valueForKey/setValue) or, in entity classes, through typed accessors:
//
//   class THMessage : public platform::ManagedObject {
//    public:
//     TWYN_ATTRIBUTE(std::string, content, setContent)
//     TWYN_TO_ONE(THMessageAttachment, attachment, setAttachment)
//     float contentWidth = 0;  // a transient field: plain members are never stored
//   };
//
// While an object lives, its context hands back this same object for its row. Objects are
// confined to the thread of their context.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/data/AttributeSlot.h"
#include "platform/data/EntityDescription.h"
#include "platform/data/ManagedObjectID.h"
#include "platform/foundation/Value.h"

namespace platform {

class ManagedObjectContext;
class ManagedObjectModel;

// Conversion between a C++ type and the Value an attribute holds.
template <typename T, typename = void>
struct StoredValue;

template <>
struct StoredValue<bool> {
  static Value toValue(bool b) { return Value(b); }
  static std::optional<bool> fromValue(const Value& v) {
    Value::Type t = v.type();
    if (t == Value::Type::Number || t == Value::Type::Bool) return v.boolValue();
    return std::nullopt;
  }
};
template <typename T>
struct StoredValue<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
  static Value toValue(T n) { return Value(n); }
  static std::optional<T> fromValue(const Value& v) {
    Value::Type t = v.type();
    if (t != Value::Type::Number && t != Value::Type::Bool) return std::nullopt;
    if constexpr (std::is_unsigned_v<T>) return static_cast<T>(v.uint64Value());
    return static_cast<T>(v.int64Value());
  }
};
template <typename T>
struct StoredValue<T, std::enable_if_t<std::is_floating_point_v<T>>> {
  static Value toValue(T d) { return Value(static_cast<double>(d)); }
  static std::optional<T> fromValue(const Value& v) {
    Value::Type t = v.type();
    if (t != Value::Type::Number && t != Value::Type::Bool) return std::nullopt;
    return static_cast<T>(v.doubleValue());
  }
};
template <>
struct StoredValue<std::string> {
  static Value toValue(const std::string& s) { return Value(s); }
  static std::optional<std::string> fromValue(const Value& v) {
    if (!v.isString()) return std::nullopt;
    return v.string();
  }
};
template <>
struct StoredValue<Date> {
  static Value toValue(Date d) { return Value(d); }
  static std::optional<Date> fromValue(const Value& v) {
    if (!v.isDate()) return std::nullopt;
    return v.date();
  }
};
template <>
struct StoredValue<Data> {
  static Value toValue(const Data& d) { return Value(d); }
  static std::optional<Data> fromValue(const Value& v) {
    if (!v.isData()) return std::nullopt;
    return v.data();
  }
};

// Typed names of an entity's properties, for entity classes that prefer constants to macros.
template <typename T>
struct AttributeKey {
  std::string_view name;
};
template <typename T>
struct RelationshipKey {
  std::string_view name;
};

class ManagedObject : public ValueObject, public std::enable_shared_from_this<ManagedObject> {
 public:
  ManagedObject();
  ~ManagedObject() override;

  // An object of class T with room for the values of `valueCount` attributes in the same
  // allocation (what an entity's class makes its objects with).
  template <class T>
  static std::shared_ptr<ManagedObject> make(size_t valueCount) {
    static_assert(std::is_base_of_v<ManagedObject, T>, "entity classes derive from ManagedObject");
    static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__, "over-aligned entity class");
    void* trailing = nullptr;
    std::shared_ptr<T> object = std::allocate_shared<T>(TrailingAllocator<T>(valueCount * sizeof(Value), &trailing));
    object->adoptValues(static_cast<Value*>(trailing), valueCount);
    return object;
  }
  ManagedObject(const ManagedObject&) = delete;
  ManagedObject& operator=(const ManagedObject&) = delete;

  // The entity (null for an object no context made).
  const EntityDescription* entity() const { return entity_; }
  ManagedObjectID objectID() const { return ManagedObjectID(entity_, pk_); }
  // The owning context; null once the object was deleted and saved, rolled back out of
  // existence, or its context is gone.
  ManagedObjectContext* managedObjectContext() const { return context_; }

  // Changes since the last save.
  bool isInserted() const;
  bool isUpdated() const;
  bool isDeleted() const;
  bool hasChanges() const;

  // The entity name.
  std::string className() const override;

  // Attributes give their value (null when unset); a to-one relationship gives the object or
  // null; a to-many relationship gives an array of objects. An undeclared key gives null.
  Value valueForKey(std::string_view key) const;
  // Attributes take a value of their type (integers for integer and boolean attributes, any
  // number for doubles) or null; relationships take an object of the destination entity (to-one)
  // or an array of them (to-many, replacing the set). Answers false, changing nothing, for an
  // undeclared key or a value of the wrong kind.
  bool setValue(Value value, std::string_view key);

  // The value as last saved (or fetched), for an attribute.
  Value committedValueForKey(std::string_view key) const;

  template <typename T>
  std::optional<T> get(std::string_view key) const {
    return StoredValue<T>::fromValue(attributeValue(key));
  }
  template <typename T>
  void set(std::string_view key, const std::optional<T>& value) {
    setValue(value ? StoredValue<T>::toValue(*value) : Value(), key);
  }
  template <typename T>
  void set(std::string_view key, const T& value) {
    setValue(StoredValue<T>::toValue(value), key);
  }
  void set(std::string_view key, const char* value) { setValue(value ? Value(value) : Value(), key); }
  void set(std::string_view key, std::nullptr_t) { setValue(Value(), key); }

  // Typed access through a remembered position (see AttributeSlot).
  template <typename T>
  std::optional<T> get(const AttributeSlot& slot) const {
    return StoredValue<T>::fromValue(attributeValue(slot));
  }
  template <typename T>
  void set(const AttributeSlot& slot, const std::optional<T>& value) {
    setAttributeValue(slot, value ? StoredValue<T>::toValue(*value) : Value());
  }

  template <typename T>
  std::optional<T> get(AttributeKey<T> key) const {
    return get<T>(key.name);
  }
  template <typename T>
  void set(AttributeKey<T> key, const std::optional<T>& value) {
    set<T>(key.name, value);
  }

  // To-one relationships.
  std::shared_ptr<ManagedObject> relatedObject(std::string_view key) const;
  template <typename T>
  std::shared_ptr<T> relatedObject(std::string_view key) const {
    return std::dynamic_pointer_cast<T>(relatedObject(key));
  }
  // Sets the destination (nullptr clears it) and keeps the inverse in step.
  bool setRelatedObject(std::string_view key, const std::shared_ptr<ManagedObject>& object);

  // To-many relationships: the destinations in the order they were stored.
  std::vector<std::shared_ptr<ManagedObject>> relatedObjects(std::string_view key) const;
  template <typename T>
  std::vector<std::shared_ptr<T>> relatedObjects(std::string_view key) const {
    std::vector<std::shared_ptr<T>> out;
    for (auto& o : relatedObjects(key)) {
      if (auto t = std::dynamic_pointer_cast<T>(o)) out.push_back(std::move(t));
    }
    return out;
  }
  bool addRelatedObject(std::string_view key, const std::shared_ptr<ManagedObject>& object);
  bool removeRelatedObject(std::string_view key, const std::shared_ptr<ManagedObject>& object);

  template <typename T>
  std::shared_ptr<T> relatedObject(RelationshipKey<T> key) const {
    return relatedObject<T>(key.name);
  }
  template <typename T>
  std::vector<std::shared_ptr<T>> relatedObjects(RelationshipKey<T> key) const {
    return relatedObjects<T>(key.name);
  }

 protected:
  // Called once the object belongs to a context, after its values are set (inserted or fetched).
  virtual void awakeFromInsert() {}
  virtual void awakeFromFetch() {}

 private:
  friend class ManagedObjectContext;
  struct Snapshot {
    std::vector<Value> values;
    std::vector<int64_t> toOne;
  };

  // Allocates an object with extra room after it, and tells where that room starts.
  template <class U>
  struct TrailingAllocator {
    using value_type = U;
    size_t extra;
    void** trailing;
    TrailingAllocator(size_t e, void** t) : extra(e), trailing(t) {}
    template <class V>
    TrailingAllocator(const TrailingAllocator<V>& o) : extra(o.extra), trailing(o.trailing) {}
    U* allocate(size_t n) {
      size_t head = (n * sizeof(U) + alignof(Value) - 1) / alignof(Value) * alignof(Value);
      char* p = static_cast<char*>(::operator new(head + extra));
      if (trailing) *trailing = extra ? p + head : nullptr;
      return reinterpret_cast<U*>(p);
    }
    void deallocate(U* p, size_t) { ::operator delete(p); }
    template <class V>
    bool operator==(const TrailingAllocator<V>& o) const {
      return extra == o.extra;
    }
  };

  // Keeps the room made with the object for its values.
  void adoptValues(Value* room, size_t count) {
    room_ = room;
    roomSize_ = count;
  }
  // Memory for `count` values: the object's own room when it fits, else the heap. The caller
  // constructs the values in it in order, counting them in valueCount_.
  Value* valueStorage(size_t count);
  // Gives the object `count` null values (no change when it has them).
  void prepareValues(size_t count);
  void destroyValues();
  std::vector<Value> copyValues() const { return std::vector<Value>(values_, values_ + valueCount_); }

  const Value& attributeValue(std::string_view key) const;
  const Value& attributeValue(const AttributeSlot& slot) const;
  bool setAttributeValue(const AttributeSlot& slot, Value value);
  bool setAttributeAt(size_t index, Value value);
  // Turns the value into the attribute's own form in place; false when it does not fit the type.
  static bool coerce(const AttributeDescription& attribute, Value& value);

  const EntityDescription* entity_ = nullptr;
  // Keeps the entity (owned by the model) alive: an object outlives its context and store as a
  // plain value, and a late answer may still read or write it after the store was closed.
  std::shared_ptr<const ManagedObjectModel> model_;
  ManagedObjectContext* context_ = nullptr;
  int64_t pk_ = 0;
  Value* values_ = nullptr;  // one per attribute
  size_t valueCount_ = 0;
  bool valuesInline_ = false;  // in the object's own allocation, else on the heap
  Value* room_ = nullptr;      // room for values made with the object
  size_t roomSize_ = 0;
  std::vector<int64_t> toOne_;       // one per relationship: the destination's row for to-one, 0 for none
  std::unique_ptr<Snapshot> saved_;  // values as last saved, kept from the first change until the save

  // Where the object stands against the store.
  bool stored_ = false;      // a row exists in the last saved state
  bool inDatabase_ = false;  // a row exists in the store's current, unsaved view
  bool deleted_ = false;     // deleted in the context
  bool updated_ = false;     // attribute or to-one values changed since the last save
  bool dirty_ = false;       // values differ from the row in the current view
  bool inChangedList_ = false;
  bool inFlushList_ = false;
};

}  // namespace platform

// Typed accessors for entity classes: the getter's name is the attribute's name.
#define TWYN_ATTRIBUTE(Type, getter, setter)             \
  static const platform::AttributeSlot& getter##Slot() { \
    static const platform::AttributeSlot slot(#getter);  \
    return slot;                                         \
  }                                                      \
  std::optional<Type> getter() const {                   \
    return this->template get<Type>(getter##Slot());     \
  }                                                      \
  void setter(const std::optional<Type>& value) {        \
    this->template set<Type>(getter##Slot(), value);     \
  }

// Relationship accessors are member templates defaulting to the destination class, so that two
// entity classes may name each other before both are complete.
#define TWYN_TO_ONE(Class, getter, setter)           \
  template <class C = Class>                         \
  std::shared_ptr<C> getter() const {                \
    return this->template relatedObject<C>(#getter); \
  }                                                  \
  template <class C = Class>                         \
  void setter(const std::shared_ptr<C>& object) {    \
    this->setRelatedObject(#getter, object);         \
  }                                                  \
  void setter(std::nullptr_t) {                      \
    this->setRelatedObject(#getter, nullptr);        \
  }

#define TWYN_TO_MANY(Class, getter, adder, remover)   \
  template <class C = Class>                          \
  std::vector<std::shared_ptr<C>> getter() const {    \
    return this->template relatedObjects<C>(#getter); \
  }                                                   \
  template <class C = Class>                          \
  void adder(const std::shared_ptr<C>& object) {      \
    this->addRelatedObject(#getter, object);          \
  }                                                   \
  template <class C = Class>                          \
  void remover(const std::shared_ptr<C>& object) {    \
    this->removeRelatedObject(#getter, object);       \
  }
