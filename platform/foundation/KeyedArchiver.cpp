/*
 * Writes a Value tree into the tagged, big-endian binary format that KeyedArchiver::Tag lays out.
 * archivedData writes the magic and version, then writeValue recurses through the tree and hands
 * each object to writeObject. writeObject opens a Frame and lets the object's encodeWithCoder call
 * the encode methods. Each encode call writes its value into a buffer of its own, stored in that
 * frame under its key. The frame is flushed after the class name in std::map key order, so the
 * same content gives the same bytes whatever order the keys were encoded in. Errors stick: the
 * first message wins, later writes do nothing, and archivedData returns empty data.
 */
#include "platform/foundation/KeyedArchiver.h"

#include <bit>
#include <cstring>
#include <limits>

namespace platform {

namespace {

// The four magic bytes that open every archive. KeyedUnarchiver checks them before anything else.
constexpr uint8_t kMagic[4] = {'T', 'W', 'K', 'A'};

void putU8(Data& out, uint8_t v) {
  out.push_back(v);
}
// Most significant byte first, so 0x0102 is written as 01 02. putU32 and putU64 follow the same
// order.
void putU16(Data& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v >> 8));
  out.push_back(static_cast<uint8_t>(v));
}
void putU32(Data& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}
void putU64(Data& out, uint64_t v) {
  for (int shift = 56; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}
void putTag(Data& out, KeyedArchiver::Tag tag) {
  putU8(out, static_cast<uint8_t>(tag));
}

}  // namespace

Data KeyedArchiver::archivedData(const Value& root, std::string* error) {
  KeyedArchiver archiver;
  // Magic (4 bytes), then the version (2), then the root's tag, so a successful archive is at
  // least 7 bytes long.
  Data out(std::begin(kMagic), std::end(kMagic));
  putU16(out, kFormatVersion);
  archiver.writeValue(out, root, 0);
  // The partly written output is dropped on failure; only the error text is handed back.
  if (archiver.hasFailed()) {
    if (error) *error = archiver.error_;
    return {};
  }
  return out;
}

Data KeyedArchiver::archivedData(const std::shared_ptr<const Coding>& root, std::string* error) {
  // The object is wrapped as a Value, so the root goes through the same writeObject path as nested
  // objects.
  return archivedData(Value(std::static_pointer_cast<ValueObject>(std::const_pointer_cast<Coding>(root))), error);
}

void KeyedArchiver::failWithError(std::string message) {
  // hasFailed tests for a non-empty error_, so an empty message is replaced; otherwise the failure
  // would go unrecorded. Only the first error is kept.
  if (error_.empty()) error_ = message.empty() ? "archiving failed" : std::move(message);
}

void KeyedArchiver::put(const std::string& key, Data encoded) {
  // Keys belong to the object whose encodeWithCoder is running. With no open frame there is no
  // object to hold them.
  if (frames_.empty()) {
    failWithError("a key was encoded outside of an object");
    return;
  }
  // writeObject prefixes each key with a u16 length, so keys over 65535 bytes cannot be
  // represented.
  if (key.size() > std::numeric_limits<uint16_t>::max()) {
    failWithError("coding key too long");
    return;
  }
  // Plain assignment, so a key encoded twice keeps its last value.
  frames_.back()[key] = std::move(encoded);
}

void KeyedArchiver::encodeBool(bool value, const std::string& key) {
  encodeValue(Value(value), key);
}
void KeyedArchiver::encodeInt32(int32_t value, const std::string& key) {
  encodeValue(Value(value), key);
}
void KeyedArchiver::encodeInt64(int64_t value, const std::string& key) {
  encodeValue(Value(value), key);
}
void KeyedArchiver::encodeUInt32(uint32_t value, const std::string& key) {
  encodeValue(Value(value), key);
}
void KeyedArchiver::encodeUInt64(uint64_t value, const std::string& key) {
  encodeValue(Value(value), key);
}
void KeyedArchiver::encodeDouble(double value, const std::string& key) {
  encodeValue(Value(value), key);
}
void KeyedArchiver::encodeString(std::string_view value, const std::string& key) {
  encodeValue(Value(value), key);
}
void KeyedArchiver::encodeData(ByteView value, const std::string& key) {
  encodeValue(Value(Data(value.begin(), value.end())), key);
}
void KeyedArchiver::encodeDate(Date value, const std::string& key) {
  encodeValue(Value(value), key);
}

void KeyedArchiver::encodeObject(const std::shared_ptr<const Coding>& object, const std::string& key) {
  // A null object writes no key at all, so on decoding the key reads as absent.
  if (!object) return;
  encodeValue(Value(std::static_pointer_cast<ValueObject>(std::const_pointer_cast<Coding>(object))), key);
}

// The value is encoded into a buffer of its own because the frame is written only after
// encodeWithCoder returns. depth_ makes the nested value count from the enclosing object's level.
void KeyedArchiver::encodeValue(const Value& value, const std::string& key) {
  if (hasFailed()) return;
  Data encoded;
  writeValue(encoded, value, depth_);
  put(key, std::move(encoded));
}

void KeyedArchiver::writeValue(Data& out, const Value& value, int depth) {
  if (hasFailed()) return;
  // A cycle re-enters writeObject one level deeper each time, so it fails once depth passes 100
  // instead of recursing without end.
  if (depth > kMaxDepth) {
    failWithError("values nest too deeply (or an object contains itself)");
    return;
  }
  switch (value.type()) {
    case Value::Type::Null:
      putTag(out, Tag::Null);
      return;
    case Value::Type::Bool:
      putTag(out, value.boolValue() ? Tag::True : Tag::False);
      return;
    case Value::Type::Number:
      switch (value.numberKind()) {
        case Value::NumberKind::Int8:
          putTag(out, Tag::Int8);
          // Signed widths are written as their two's complement bits: Int16 -2 becomes 0xFFFE,
          // written FE as the low byte after FF.
          putU8(out, static_cast<uint8_t>(value.int64Value()));
          return;
        case Value::NumberKind::Int16:
          putTag(out, Tag::Int16);
          putU16(out, static_cast<uint16_t>(value.int64Value()));
          return;
        case Value::NumberKind::Int32:
          putTag(out, Tag::Int32);
          putU32(out, static_cast<uint32_t>(value.int64Value()));
          return;
        case Value::NumberKind::Int64:
          putTag(out, Tag::Int64);
          putU64(out, static_cast<uint64_t>(value.int64Value()));
          return;
        case Value::NumberKind::UInt8:
          putTag(out, Tag::UInt8);
          putU8(out, static_cast<uint8_t>(value.uint64Value()));
          return;
        case Value::NumberKind::UInt16:
          putTag(out, Tag::UInt16);
          putU16(out, static_cast<uint16_t>(value.uint64Value()));
          return;
        case Value::NumberKind::UInt32:
          putTag(out, Tag::UInt32);
          putU32(out, static_cast<uint32_t>(value.uint64Value()));
          return;
        case Value::NumberKind::UInt64:
          putTag(out, Tag::UInt64);
          putU64(out, value.uint64Value());
          return;
        case Value::NumberKind::Float:
          putTag(out, Tag::Float);
          // A Float is narrowed back to float, and its 4 raw IEEE bytes are written.
          putU32(out, std::bit_cast<uint32_t>(static_cast<float>(value.doubleValue())));
          return;
        case Value::NumberKind::Double:
          putTag(out, Tag::Double);
          putU64(out, std::bit_cast<uint64_t>(value.doubleValue()));
          return;
      }
      return;
    case Value::Type::String: {
      const std::string& s = value.string();
      // Lengths travel as u32, so texts, data and collections over 4294967295 bytes or elements
      // fail instead of being cut short.
      if (s.size() > std::numeric_limits<uint32_t>::max()) return failWithError("text too long to archive");
      putTag(out, Tag::String);
      putU32(out, static_cast<uint32_t>(s.size()));
      out.insert(out.end(), s.begin(), s.end());
      return;
    }
    case Value::Type::Data: {
      const Data& d = value.data();
      if (d.size() > std::numeric_limits<uint32_t>::max()) return failWithError("data too long to archive");
      putTag(out, Tag::Data);
      putU32(out, static_cast<uint32_t>(d.size()));
      out.insert(out.end(), d.begin(), d.end());
      return;
    }
    case Value::Type::Date:
      putTag(out, Tag::Date);
      // A date is the raw 8-byte bit pattern of its seconds since 1970, read back with bit_cast.
      putU64(out, std::bit_cast<uint64_t>(value.date().timeIntervalSince1970()));
      return;
    case Value::Type::Array: {
      const auto& a = value.array();
      if (a.size() > std::numeric_limits<uint32_t>::max()) return failWithError("array too long to archive");
      putTag(out, Tag::Array);
      putU32(out, static_cast<uint32_t>(a.size()));
      // Each element is one level deeper. A failure inside one element makes writeValue return
      // early for all the elements after it.
      for (const Value& e : a) writeValue(out, e, depth + 1);
      return;
    }
    case Value::Type::Dictionary: {
      const auto& d = value.dictionary();
      if (d.size() > std::numeric_limits<uint32_t>::max()) return failWithError("dictionary too large to archive");
      putTag(out, Tag::Dictionary);
      putU32(out, static_cast<uint32_t>(d.size()));
      for (const auto& [k, v] : d) {
        // Keys are encoded as full values, so a dictionary key may be of any kind.
        writeValue(out, k, depth + 1);
        writeValue(out, v, depth + 1);
      }
      return;
    }
    case Value::Type::Object:
      // depth is passed unchanged; writeObject adds one for the object's fields.
      writeObject(out, *value.object(), depth);
      return;
  }
}

void KeyedArchiver::writeObject(Data& out, const ValueObject& object, int depth) {
  // Only objects that adopt Coding can describe their fields; any other object fails with its
  // class name in the message.
  auto* coding = dynamic_cast<const Coding*>(&object);
  std::string name = object.className();
  if (!coding) return failWithError("object of class \"" + name + "\" cannot be archived");
  if (name.empty() || name.size() > std::numeric_limits<uint16_t>::max()) {
    return failWithError("object has no usable class name");
  }
  // A fresh frame catches this object's encode calls, apart from its parent's. depth_ is restored
  // afterwards, so later keys of the parent encode at the parent's level.
  frames_.emplace_back();
  int savedDepth = depth_;
  depth_ = depth + 1;
  coding->encodeWithCoder(*this);
  depth_ = savedDepth;
  Frame frame = std::move(frames_.back());
  frames_.pop_back();
  // If any field failed, nothing of this object is written, so no partial object reaches the
  // output.
  if (hasFailed()) return;
  putTag(out, Tag::Object);
  putU16(out, static_cast<uint16_t>(name.size()));
  out.insert(out.end(), name.begin(), name.end());
  // The field count, then each key with its u16 length and its already encoded value, in sorted
  // key order.
  putU32(out, static_cast<uint32_t>(frame.size()));
  for (auto& [key, encoded] : frame) {
    putU16(out, static_cast<uint16_t>(key.size()));
    out.insert(out.end(), key.begin(), key.end());
    out.insert(out.end(), encoded.begin(), encoded.end());
  }
}

}  // namespace platform
