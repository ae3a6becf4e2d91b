/*
 * Keeps a two-level dictionary of named, typed values, each held as the bytes of a single tag-0
 * field, and converts values in and out through short-lived streams. Putting a value writes it
 * with a BrioOutputStream and hands the bytes to setAttrValue. Getting one finds the bytes with
 * attrValueWithName and reads tag 0 back with a BrioInputStream. The whole set is itself written
 * as a tag-0 map by attributeData and read back by fromAttributeData, using a description that
 * matches its field's ext text.
 */
#include "Brio/UniAttribute.h"

#include "Brio/BrioError.h"
#include "Brio/BrioPair.h"

namespace {

// Builds a map from string to a map from string to bytes. The inner pair has byte-data values and
// string keys, and the outer pair wraps it under string keys, matching
// "M09ONSStringM09ONSStringONSData".
std::shared_ptr<BrioPair> attributesDescription() {
  auto inner = BrioPair::pairWithValue(BrioClass::dataClass(), BrioClass::stringClass());
  return BrioPair::pairWithValue(inner, BrioClass::stringClass());
}

// One value written as a field at tag 0 into a stream of the given capacity, stored under the
// name with the type name.
template <typename Write>
void store(UniAttribute& attributes, const std::string& name, const std::string& type, int32_t capacity, Write write) {
  // The capacity is only a starting size, because the stream doubles its buffer whenever a write
  // needs more.
  BrioOutputStream stream(capacity);
  write(stream);
  // data() copies the written bytes, so what is stored outlives the stream.
  attributes.setAttrValue(stream.data(), name, type);
}

int32_t capacityFor(size_t length) {
  // Allows the payload plus 64 bytes, saturating at INT32_MAX so a huge length cannot overflow the
  // addition. A 100-byte string gets 164.
  return length > INT32_MAX - 64 ? INT32_MAX : static_cast<int32_t>(length) + 64;
}

}  // namespace

std::shared_ptr<UniAttribute> UniAttribute::fromAttributeData(const std::optional<platform::Data>& bytes) {
  auto attributes = UniAttribute::object();
  // Absent bytes give a new empty set rather than an error.
  if (!bytes) return attributes;
  BrioInputStream stream(*bytes);
  // Replaces the fresh set's dictionary with the one read at tag 0, typed as name to type name to
  // bytes.
  attributes->uniAttributes = stream.readDictionary(0, true, attributesDescription());
  return attributes;
}

platform::Data UniAttribute::attributeData() const {
  // 4096 is only a starting size, and larger sets grow the buffer.
  BrioOutputStream stream(4096);
  stream.writeDictionary(uniAttributes, 0, true);
  return stream.data();
}

void UniAttribute::setAttrValue(const platform::Data& bytes, const std::string& name, const std::string& type) {
  // A fresh one-entry inner dictionary, so any type names stored earlier under this name are
  // dropped.
  platform::Value::Dictionary inner;
  inner[platform::Value(type)] = platform::Value(bytes);
  // If the field was set to something other than a dictionary, it is reset to an empty one and
  // that value is discarded.
  if (!uniAttributes.isDictionary()) uniAttributes = platform::Value::emptyDictionary();
  uniAttributes.set(platform::Value(name), platform::Value(std::move(inner)));
}

std::optional<platform::Data> UniAttribute::attrValueWithName(const std::string& name, const std::string&) const {
  const platform::Value* inner = uniAttributes.find(platform::Value(name));
  // A name mapped to an empty inner dictionary counts as absent. So does one whose last entry is
  // not byte data.
  if (!inner || inner->dictionary().empty()) return std::nullopt;
  // Takes the last entry in the dictionary's order. setAttrValue leaves only one entry, so after
  // it this is the sole entry.
  const platform::Value& bytes = inner->dictionary().rbegin()->second;
  if (!bytes.isData()) return std::nullopt;
  return bytes.data();
}

std::optional<std::string> UniAttribute::typeNameWithName(const std::string& name) const {
  const platform::Value* inner = uniAttributes.find(platform::Value(name));
  if (!inner || inner->dictionary().empty()) return std::nullopt;
  // Takes the first key in the inner dictionary's order, which setAttrValue makes the only key.
  return inner->dictionary().begin()->first.string();
}

void UniAttribute::setInAttributes(const platform::Value& value, UniAttribute& attributes, const std::string& name) {
  // Chooses the type name and the writer from the value's kind. A kind with no case here reaches
  // the throw below.
  switch (value.type()) {
    case platform::Value::Type::Data:
      store(attributes, name, "list<char>", capacityFor(value.data().size()),
            [&](BrioOutputStream& s) { s.writeData(value, 0, true); });
      return;
    case platform::Value::Type::String:
      store(attributes, name, "string", capacityFor(value.string().size()),
            [&](BrioOutputStream& s) { s.writeString(value, 0, true); });
      return;
    case platform::Value::Type::Bool:
    case platform::Value::Type::Number:
      // 80 bytes is a starting size that a single number field fits comfortably. The type name is
      // the number's one-letter storage code.
      store(attributes, name, std::string(1, value.objCType()), 80,
            [&](BrioOutputStream& s) { s.writeNumber(value, 0, true); });
      return;
    case platform::Value::Type::Object: {
      // Only a version-2 record carries a type name, so any other object falls through to the
      // throw.
      auto record = value.objectAs<BrioObjectV2>();
      if (!record) break;
      // Passes the record's own type name to the four-argument overload, which raises when that
      // name is absent.
      setInAttributes(value, attributes, name, record->brioType());
      return;
    }
    default:
      break;
  }
  throw BrioError("unrecognized selector setInAttributes:withName:");
}

void UniAttribute::setInAttributes(const platform::Value& value, UniAttribute& attributes, const std::string& name,
                                   const std::optional<std::string>& type) {
  if (!type) throw BrioError("type != nil");
  // Arrays are tested first. A value that is neither an array nor a record raises.
  if (value.isArray()) {
    store(attributes, name, *type, 4096, [&](BrioOutputStream& s) { s.writeArray(value, 0, true); });
  } else if (value.objectAs<BrioObject>()) {
    store(attributes, name, *type, 4096, [&](BrioOutputStream& s) { s.writeObject(value, 0, true); });
  } else {
    throw BrioError("unrecognized selector setInAttributes:withName:andType:");
  }
}

void UniAttribute::setBool(bool value, UniAttribute& attributes, const std::string& name) {
  // true and false are stored as the integers 1 and 0, written at the smallest width.
  store(attributes, name, "bool", 80, [&](BrioOutputStream& s) { s.writeInt(value ? 1 : 0, 0); });
}
void UniAttribute::setChar(int8_t value, UniAttribute& attributes, const std::string& name) {
  store(attributes, name, "char", 80, [&](BrioOutputStream& s) { s.writeInt(value, 0); });
}
void UniAttribute::setShort(int16_t value, UniAttribute& attributes, const std::string& name) {
  store(attributes, name, "short", 80, [&](BrioOutputStream& s) { s.writeInt(value, 0); });
}
void UniAttribute::setInt(int32_t value, UniAttribute& attributes, const std::string& name) {
  store(attributes, name, "int32", 80, [&](BrioOutputStream& s) { s.writeInt(value, 0); });
}
void UniAttribute::setLonglong(int64_t value, UniAttribute& attributes, const std::string& name) {
  store(attributes, name, "int64", 80, [&](BrioOutputStream& s) { s.writeInt(value, 0); });
}
void UniAttribute::setFloat(float value, UniAttribute& attributes, const std::string& name) {
  store(attributes, name, "float", 80, [&](BrioOutputStream& s) { s.writeFloat(value, 0); });
}
void UniAttribute::setDouble(double value, UniAttribute& attributes, const std::string& name) {
  store(attributes, name, "double", 80, [&](BrioOutputStream& s) { s.writeDouble(value, 0); });
}

std::optional<platform::Data> UniAttribute::dataWithName(const std::string& name, const UniAttribute& attributes) {
  auto bytes = attributes.attrValueWithName(name, "list<char>");
  if (!bytes) return std::nullopt;
  BrioInputStream stream(*bytes);
  // Reads tag 0 from the stored bytes as a required byte array.
  return stream.readData(0, true);
}

std::optional<std::string> UniAttribute::stringWithName(const std::string& name, const UniAttribute& attributes) {
  auto bytes = attributes.attrValueWithName(name, "string");
  if (!bytes) return std::nullopt;
  BrioInputStream stream(*bytes);
  return stream.readString(0, true);
}

platform::Value UniAttribute::arrayWithName(const std::string& name, const UniAttribute& attributes,
                                            const BrioDescription& element) {
  // Any stored type name is accepted. element describes the array's items for readArray.
  auto bytes = attributes.attrValueWithName(name);
  if (!bytes) return {};
  BrioInputStream stream(*bytes);
  return stream.readArray(0, true, element);
}

platform::Value UniAttribute::numberWithName(const std::string& name, const UniAttribute& attributes) {
  auto bytes = attributes.attrValueWithName(name);
  if (!bytes) return {};
  BrioInputStream stream(*bytes);
  // The number comes back at the width of the type code found in the stored bytes.
  return stream.readNumber(0, true);
}

namespace {
template <typename T>
T readIntegerAttribute(const std::string& name, const UniAttribute& attributes, const char* type) {
  auto bytes = attributes.attrValueWithName(name, type);
  if (!bytes) return 0;
  BrioInputStream stream(*bytes);
  return static_cast<T>(stream.readInt(0));
}
}  // namespace

bool UniAttribute::boolValueWithName(const std::string& name, const UniAttribute& attributes) {
  // A value that is nonzero once read back as one byte counts as true.
  return readIntegerAttribute<int8_t>(name, attributes, "bool") != 0;
}
int8_t UniAttribute::charValueWithName(const std::string& name, const UniAttribute& attributes) {
  return readIntegerAttribute<int8_t>(name, attributes, "char");
}
int16_t UniAttribute::shortValueWithName(const std::string& name, const UniAttribute& attributes) {
  return readIntegerAttribute<int16_t>(name, attributes, "short");
}
int32_t UniAttribute::intValueWithName(const std::string& name, const UniAttribute& attributes) {
  return readIntegerAttribute<int32_t>(name, attributes, "int32");
}
int64_t UniAttribute::longlongValueWithName(const std::string& name, const UniAttribute& attributes) {
  return readIntegerAttribute<int64_t>(name, attributes, "int64");
}

float UniAttribute::floatValueWithName(const std::string& name, const UniAttribute& attributes) {
  auto bytes = attributes.attrValueWithName(name, "float");
  if (!bytes) return 0.0f;
  BrioInputStream stream(*bytes);
  // Reads the float at tag 0. A missing name gives 0.0f instead.
  return stream.readFloat(0);
}

double UniAttribute::doubleValueWithName(const std::string& name, const UniAttribute& attributes) {
  auto bytes = attributes.attrValueWithName(name, "double");
  if (!bytes) return 0.0;
  BrioInputStream stream(*bytes);
  return stream.readDouble(0);
}

std::shared_ptr<BrioObject> UniAttribute::objectWithName(const std::string& name,
                                                         const std::optional<std::string>& type,
                                                         const UniAttribute& attributes, const BrioClass& cls) {
  // Refuses a class that is not of record kind before touching any stored bytes.
  if (cls.kind() != BrioClass::Kind::Record) throw BrioError("[cls isSubclassOfClass:[BrioObject class]]");
  auto bytes = attributes.attrValueWithName(name, type.value_or(std::string()));
  if (!bytes) return nullptr;
  BrioInputStream stream(*bytes);
  // The class given, not the stored type name, decides how the record is read.
  return stream.readObject(0, true, &cls);
}

std::shared_ptr<BrioObject> UniAttribute::objectWithName(const std::string& name, const UniAttribute& attributes,
                                                         const BrioClass& cls) {
  // Passes the class's own type name as the type argument.
  return objectWithName(name, cls.brioType(), attributes, cls);
}
