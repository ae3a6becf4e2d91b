/*
 * Gives records their base behaviour: bytes to fields and back via the virtual __pack and
 * __unpack, key access searched up the class chain, a readable dump, and archiving as one data
 * blob. toData and fromData run packing in a stream and turn any exception into a logged empty or
 * false result, and the archiving methods build on them.
 */
#include "Brio/BrioObject.h"

#include <atomic>

#include "Brio/BrioError.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "platform/foundation/Log.h"

namespace {

// Depth of the readable dump in progress (a debugging aid shared by the process).
std::atomic<int> gDescriptionDepth{0};

// Four spaces per level, and negative depths give no indent; for example, depth 2 gives eight
// spaces.
std::string indent(int depth) {
  return std::string(static_cast<size_t>(depth < 0 ? 0 : depth) * 4, ' ');
}

// Builds the text form of a value for the dump, recursing into arrays and dictionaries; nested
// records call back into description, which raises the shared depth so their lines indent further.
std::string describe(const platform::Value& value) {
  switch (value.type()) {
    case platform::Value::Type::Null:
      return "(null)";
    case platform::Value::Type::Data:
      return BrioStream::dataDescription(value.data());
    case platform::Value::Type::Array: {
      std::string text = "(";
      bool first = true;
      for (const auto& element : value.array()) {
        text += first ? "\n    " : ",\n    ";
        text += describe(element);
        first = false;
      }
      return text + "\n)";
    }
    case platform::Value::Type::Dictionary: {
      std::string text = "{";
      for (const auto& [key, element] : value.dictionary())
        text += "\n    " + describe(key) + " = " + describe(element) + ";";
      return text + "\n}";
    }
    case platform::Value::Type::Object: {
      if (auto record = value.objectAs<BrioObject>()) return record->description();
      return std::string(1, '<').append(value.object()->className()).append(">");
    }
    default:
      return value.description();
  }
}

// True only for a one-letter type code among the listed scalar letters, such as "i" or "d"; longer
// codes such as object codes are not scalars.
bool isScalarCode(const std::string& code) {
  static const std::string scalars = "iIlLqQsSBfdcC";
  return code.size() == 1 && scalars.find(code[0]) != std::string::npos;
}

}  // namespace

const BrioClass& BrioObject::brioClassInfo() {
  static const BrioClass info("BrioObject", nullptr, [] { return std::make_shared<BrioObject>(); }, nullptr, {});
  static const bool registered = BrioClass::registerClass(info);
  (void)registered;
  return info;
}

bool BrioObject::fromData(const platform::Data& data) {
  BrioInputStream stream(data);
  try {
    __unpack(stream);
    return true;
  } catch (const std::exception& e) {
    TWYN_LOG_ERROR("{}", e.what());
    return false;
  }
}

std::optional<platform::Data> BrioObject::toData() {
  try {
    BrioOutputStream stream(4096);
    __pack(stream);
    return stream.data();
  } catch (const std::exception& e) {
    TWYN_LOG_ERROR("{}", e.what());
    return std::nullopt;
  }
}

void BrioObject::__pack(BrioOutputStream&) {}
void BrioObject::__unpack(BrioInputStream&) {}

platform::Value BrioObject::valueForKey(const std::string& key) const {
  // Starts at the record's own class and climbs to superclasses, so a key declared in a subclass
  // hides a superclass property with the same key.
  for (const BrioClass* cls = &brioClass(); cls; cls = cls->superclass()) {
    for (const auto& property : cls->declaredProperties()) {
      if (property.key == key) return property.get(*this);
    }
  }
  throw BrioError("valueForUndefinedKey: " + key, "NSUnknownKeyException");
}

void BrioObject::setValueForKey(const platform::Value& value, const std::string& key) {
  for (const BrioClass* cls = &brioClass(); cls; cls = cls->superclass()) {
    for (const auto& property : cls->declaredProperties()) {
      // A matching property without a setter does not end the search; a superclass property with
      // the same key and a setter can still take the value.
      if (property.key == key && property.set) {
        property.set(*this, value);
        return;
      }
    }
  }
  throw BrioError("setValue:forUndefinedKey: " + key, "NSUnknownKeyException");
}

std::string BrioObject::description() const {
  std::string text(1, '\r');
  text.append(indent(gDescriptionDepth)).append("{\r");
  // The depth is raised before the properties so that values which are records dump one level
  // deeper, and it is lowered again before the closing brace.
  ++gDescriptionDepth;
  for (const auto& property : brioClass().declaredProperties()) {
    if (property.readOnly) continue;
    text += indent(gDescriptionDepth);
    if (isScalarCode(property.typeCode) || (!property.typeCode.empty() && property.typeCode[0] == '@')) {
      text += property.name + ": " + describe(property.get(*this)) + "\r";
    } else {
      text += property.name + ": ???\r";
    }
  }
  --gDescriptionDepth;
  text += indent(gDescriptionDepth) + "}\r";
  return text;
}

void BrioObject::encodeWithCoder(platform::KeyedArchiver& coder) const {
  // Packing may refresh derived fields (a packet's buffer), as toData does.
  auto data = const_cast<BrioObject*>(this)->toData();
  if (!data) {
    coder.failWithError(className() + " could not be packed");
    return;
  }
  coder.encodeData(*data, kArchiveKey);
}

std::shared_ptr<BrioObject> BrioObject::initWithCoder(const BrioClass& cls, platform::KeyedUnarchiver& coder) {
  auto data = coder.decodeDataForKey(kArchiveKey);
  if (!data) return nullptr;
  auto record = cls.createObject();
  if (!record || !record->fromData(*data)) return nullptr;
  return record;
}
