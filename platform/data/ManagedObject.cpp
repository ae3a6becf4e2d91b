/*
 * Holds one object's attribute values in a block sized to its entity's attribute count, kept
 * either in inline room or on the heap. When the object is attached, every attribute write is
 * routed through its context. Unattached objects coerce and store values themselves. To-one links
 * are kept as keys in toOne_ and resolved through the context, and to-many edits are made by
 * setting the inverse to-one on the other object. The inserted, updated and deleted states follow
 * from the context together with the stored, updated and deleted flags.
 */
#include "platform/data/ManagedObject.h"

#include <limits>
#include <new>

#include "platform/data/ManagedObjectContext.h"
#include "platform/foundation/Log.h"

namespace platform {

ManagedObject::ManagedObject() = default;

ManagedObject::~ManagedObject() {
  // The context is told before the values are destroyed, while the object is still whole.
  if (context_) context_->forget(*this);
  destroyValues();
}

void ManagedObject::destroyValues() {
  // Values are built with placement new, so each is destroyed by hand; only heap storage is freed,
  // because inline room belongs to the object.
  for (size_t i = 0; i < valueCount_; ++i) values_[i].~Value();
  if (values_ && !valuesInline_) ::operator delete(values_);
  values_ = nullptr;
  valueCount_ = 0;
  valuesInline_ = false;
}

Value* ManagedObject::valueStorage(size_t count) {
  destroyValues();
  if (count == 0) return nullptr;
  // Inline room is used when present and large enough; otherwise raw heap memory holds exactly
  // count values, left unconstructed for the caller.
  if (room_ && count <= roomSize_) {
    values_ = room_;
    valuesInline_ = true;
  } else {
    values_ = static_cast<Value*>(::operator new(count * sizeof(Value)));
  }
  return values_;
}

void ManagedObject::prepareValues(size_t count) {
  // An already sized block is kept as it is, so existing values survive; a zero count needs no
  // storage.
  if (valueCount_ == count && (values_ || count == 0)) return;
  Value* storage = valueStorage(count);
  for (size_t i = 0; i < count; ++i) {
    new (storage + i) Value();
    // The count grows with each constructed value, so destroyValues only destroys values that were
    // actually built.
    ++valueCount_;
  }
}

bool ManagedObject::isInserted() const {
  // Inserted means attached but never stored; a deleted object that was never stored reports none
  // of the three states.
  return context_ && !stored_ && !deleted_;
}
bool ManagedObject::isUpdated() const {
  return context_ && stored_ && updated_ && !deleted_;
}
bool ManagedObject::isDeleted() const {
  return context_ && stored_ && deleted_;
}
bool ManagedObject::hasChanges() const {
  return isInserted() || isUpdated() || isDeleted();
}

std::string ManagedObject::className() const {
  return entity_ ? entity_->name() : std::string("ManagedObject");
}

// Nulls always pass. Numbers and booleans are converted in place to the attribute's number kind,
// while strings, dates and data must already have the matching type; any other mismatch answers
// false.
bool ManagedObject::coerce(const AttributeDescription& attribute, Value& value) {
  const Value::Type t = value.type();
  if (t == Value::Type::Null) return true;
  const bool numeric = t == Value::Type::Number || t == Value::Type::Bool;
  switch (attribute.type()) {
    case AttributeType::Integer16:
    case AttributeType::Integer32:
    case AttributeType::Integer64: {
      if (!numeric) return false;
      const Value::NumberKind kind = value.numberKind();
      int64_t n = 0;
      if (kind == Value::NumberKind::Float || kind == Value::NumberKind::Double) {
        double d = value.doubleValue();
        // The negated test also rejects NaN; the bounds are exactly -2^63 and 2^63, so 1e19 is
        // refused while -2.5 truncates to -2.
        if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0)) return false;
        n = static_cast<int64_t>(d);
      } else if (kind == Value::NumberKind::UInt64 && value.uint64Value() > INT64_MAX) {
        return false;
      } else {
        n = value.int64Value();
      }
      // Out-of-range values are kept whole so that the save can refuse them.
      if (attribute.type() == AttributeType::Integer16 && n >= INT16_MIN && n <= INT16_MAX) {
        // An in-range value is rewrapped as int16 unless it already is one; 40000 for an Integer16
        // fails the range test and falls through to the int64 branch.
        if (t != Value::Type::Number || kind != Value::NumberKind::Int16) value = Value(static_cast<int16_t>(n));
      } else if (attribute.type() == AttributeType::Integer32 && n >= INT32_MIN && n <= INT32_MAX) {
        if (t != Value::Type::Number || kind != Value::NumberKind::Int32) value = Value(static_cast<int32_t>(n));
      } else if (t != Value::Type::Number || kind != Value::NumberKind::Int64) {
        value = Value(n);
      }
      return true;
    }
    case AttributeType::Boolean:
      if (!numeric) return false;
      // Any number becomes a boolean through boolValue.
      if (t != Value::Type::Bool) value = Value(value.boolValue());
      return true;
    case AttributeType::Double:
      if (!numeric) return false;
      if (t != Value::Type::Number || value.numberKind() != Value::NumberKind::Double)
        value = Value(value.doubleValue());
      return true;
    case AttributeType::String:
      return t == Value::Type::String;
    case AttributeType::Date:
      return t == Value::Type::Date;
    case AttributeType::Binary:
      return t == Value::Type::Data;
  }
  return false;
}

const Value& ManagedObject::attributeValue(std::string_view key) const {
  // Without an entity there are no attributes, so the shared null value answers.
  if (!entity_) return Value::null();
  int i = entity_->attributeIndex(key);
  if (i < 0) {
    TWYN_LOG_ERROR("{} has no attribute \"{}\"", className(), key);
    return Value::null();
  }
  return values_[static_cast<size_t>(i)];
}

const Value& ManagedObject::attributeValue(const AttributeSlot& slot) const {
  if (!entity_) return Value::null();
  // The slot's cached position spares the name search on repeated access.
  int i = slot.indexIn(*entity_);
  if (i < 0) {
    TWYN_LOG_ERROR("{} has no attribute \"{}\"", className(), slot.name());
    return Value::null();
  }
  return values_[static_cast<size_t>(i)];
}

bool ManagedObject::setAttributeValue(const AttributeSlot& slot, Value value) {
  if (!entity_) return false;
  int i = slot.indexIn(*entity_);
  if (i < 0) {
    TWYN_LOG_ERROR("{} has no attribute \"{}\"", className(), slot.name());
    return false;
  }
  return setAttributeAt(static_cast<size_t>(i), std::move(value));
}

bool ManagedObject::setAttributeAt(size_t index, Value value) {
  // Attached objects hand the whole write to the context; the coercion and storing below happen
  // only for unattached objects.
  if (context_) return context_->setAttribute(*this, index, std::move(value));
  const AttributeDescription& a = entity_->attribute(index);
  if (!coerce(a, value)) {
    TWYN_LOG_ERROR("{}.{} ({}) cannot hold this value", className(), a.name(), attributeTypeName(a.type()));
    return false;
  }
  values_[index] = std::move(value);
  return true;
}

Value ManagedObject::valueForKey(std::string_view key) const {
  if (!entity_) return Value();
  int i = entity_->attributeIndex(key);
  // Attributes are looked up before relationships, so an attribute shadows a relationship of the
  // same name.
  if (i >= 0) return values_[static_cast<size_t>(i)];
  const RelationshipDescription* r = entity_->relationshipNamed(key);
  if (!r) {
    TWYN_LOG_ERROR("{} has no key \"{}\"", className(), key);
    return Value();
  }
  // A to-one answers the related object wrapped as a value, and a to-many answers an array of
  // them.
  if (!r->isToMany()) return Value(std::static_pointer_cast<ValueObject>(relatedObject(key)));
  Value::Array items;
  for (auto& o : relatedObjects(key)) items.push_back(Value(std::static_pointer_cast<ValueObject>(o)));
  return Value(std::move(items));
}

Value ManagedObject::committedValueForKey(std::string_view key) const {
  if (!entity_) return Value();
  int i = entity_->attributeIndex(key);
  if (i < 0) return Value();
  // Answers from the saved snapshot when one exists, and otherwise the current value; unknown keys
  // give null.
  return saved_ ? saved_->values[static_cast<size_t>(i)] : values_[static_cast<size_t>(i)];
}

bool ManagedObject::setValue(Value value, std::string_view key) {
  if (!entity_) return false;
  int i = entity_->attributeIndex(key);
  if (i >= 0) return setAttributeAt(static_cast<size_t>(i), std::move(value));
  const RelationshipDescription* r = entity_->relationshipNamed(key);
  if (!r) {
    TWYN_LOG_ERROR("{} has no key \"{}\"", className(), key);
    return false;
  }
  // Relationships can be set only on attached objects.
  if (!context_) return false;
  if (!r->isToMany()) {
    // A null value clears the to-one; any value that is not a managed object is refused.
    if (value.isNull()) return context_->setToOne(*this, *r, nullptr);
    auto object = value.objectAs<ManagedObject>();
    if (!object) return false;
    return context_->setToOne(*this, *r, object);
  }
  ManagedObjectContext::Objects objects;
  // Null clears the to-many; an array with any element that is not a managed object is refused
  // whole, before the context sees it.
  if (!value.isNull()) {
    if (!value.isArray()) return false;
    for (const Value& v : value.array()) {
      auto object = v.objectAs<ManagedObject>();
      if (!object) return false;
      objects.push_back(std::move(object));
    }
  }
  return context_->setToMany(*this, *r, objects);
}

std::shared_ptr<ManagedObject> ManagedObject::relatedObject(std::string_view key) const {
  if (!entity_) return nullptr;
  const RelationshipDescription* r = entity_->relationshipNamed(key);
  if (!r || r->isToMany()) {
    TWYN_LOG_ERROR("{} has no to-one relationship \"{}\"", className(), key);
    return nullptr;
  }
  int64_t k = toOne_[r->index()];
  // Key 0 means no related object, and an unattached object cannot resolve a key.
  if (k == 0 || !context_) return nullptr;
  return context_->objectForKey(*r->destinationEntity(), k);
}

bool ManagedObject::setRelatedObject(std::string_view key, const std::shared_ptr<ManagedObject>& object) {
  if (!entity_ || !context_) return false;
  const RelationshipDescription* r = entity_->relationshipNamed(key);
  if (!r || r->isToMany()) {
    TWYN_LOG_ERROR("{} has no to-one relationship \"{}\"", className(), key);
    return false;
  }
  return context_->setToOne(*this, *r, object);
}

std::vector<std::shared_ptr<ManagedObject>> ManagedObject::relatedObjects(std::string_view key) const {
  if (!entity_) return {};
  const RelationshipDescription* r = entity_->relationshipNamed(key);
  if (!r || !r->isToMany()) {
    TWYN_LOG_ERROR("{} has no to-many relationship \"{}\"", className(), key);
    return {};
  }
  if (!context_) return {};
  DataError error;
  auto out = context_->destinations(*this, *r, &error);
  if (error) TWYN_LOG_ERROR("{}.{}: {}", className(), key, error.message);
  return out;
}

bool ManagedObject::addRelatedObject(std::string_view key, const std::shared_ptr<ManagedObject>& object) {
  if (!entity_ || !context_ || !object) return false;
  const RelationshipDescription* r = entity_->relationshipNamed(key);
  if (!r || !r->isToMany()) {
    TWYN_LOG_ERROR("{} has no to-many relationship \"{}\"", className(), key);
    return false;
  }
  if (object->entity() != r->destinationEntity()) return false;
  // The link is held on the destination side, so adding sets the destination's inverse to-one to
  // this object.
  return context_->setToOne(*object, *r->inverseRelationship(), shared_from_this());
}

bool ManagedObject::removeRelatedObject(std::string_view key, const std::shared_ptr<ManagedObject>& object) {
  if (!entity_ || !context_ || !object) return false;
  const RelationshipDescription* r = entity_->relationshipNamed(key);
  if (!r || !r->isToMany()) {
    TWYN_LOG_ERROR("{} has no to-many relationship \"{}\"", className(), key);
    return false;
  }
  if (object->entity() != r->destinationEntity()) return false;
  const RelationshipDescription& inverse = *r->inverseRelationship();
  // An object whose inverse points at another owner is left alone, and the removal still counts as
  // a success.
  if (object->toOne_[inverse.index()] != pk_) return true;  // not ours
  return context_->setToOne(*object, inverse, nullptr);
}

}  // namespace platform
