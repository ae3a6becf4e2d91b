/*
 * Reads archives made by KeyedArchiver back into a Value tree in two passes. Parser first checks
 * the header and decodes every value into plain Values, checking every length and count against
 * the bytes left. Each object is kept as an ArchivedObject holding its class name and raw fields,
 * no class code runs in this pass, and trailing bytes reject the archive. materialize then walks
 * that tree. For each ArchivedObject it pushes the object onto frames_ and asks ClassRegistry to
 * create the registered Coding class with this unarchiver, whose decode methods read the innermost
 * frame. Nested objects are made when their owner asks for them and are cached per key. The first
 * error sticks, and the result is then nullopt.
 */
#include "platform/foundation/KeyedUnarchiver.h"

#include <bit>
#include <cstring>
#include <limits>

#include "platform/foundation/KeyedArchiver.h"

namespace platform {

// Holds an object between parsing and construction: its archived class name, which className
// reports, and its still-undecoded fields.
class KeyedUnarchiver::ArchivedObject : public ValueObject {
 public:
  std::string className() const override { return name; }
  std::string name;
  std::map<std::string, Value> fields;
  // Fields already made into objects, so a key decoded twice gives the same objects.
  mutable std::map<std::string, Value> made;
};

namespace {

using Tag = KeyedArchiver::Tag;

// Accepts only shortest-form UTF-8 of scalar values. C0 80 decodes to 0, below 0x80, so it is
// rejected as overlong. ED A0 80 decodes to 0xD800, a surrogate, so it is rejected. Lead bytes
// 0x80–0xBF and 0xF8–0xFF fall to the final else.
bool isValidUtf8(const uint8_t* s, size_t n) {
  size_t i = 0;
  while (i < n) {
    uint8_t c = s[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    size_t len;
    uint32_t cp;
    if ((c & 0xE0) == 0xC0) {
      len = 2;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      len = 3;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      len = 4;
      cp = c & 0x07;
    } else {
      return false;
    }
    // A multi-byte sequence cut off by the end of the text is rejected before its continuation
    // bytes are read.
    if (i + len > n) return false;
    for (size_t k = 1; k < len; ++k) {
      if ((s[i + k] & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (s[i + k] & 0x3F);
    }
    // Rejects overlong forms, code points above 0x10FFFF and UTF-16 surrogates, so F4 90 80 80
    // (0x110000) fails.
    if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF)) {
      return false;
    }
    i += len;
  }
  return true;
}

// Reads one archive into a value tree; objects stay as their archived fields.
class Parser {
 public:
  // The parser keeps a view, not a copy, so the bytes must outlive it.
  explicit Parser(ByteView data) : data_(data) {}

  bool u8(uint8_t& v) {
    if (left() < 1) return fail("archive ends early");
    v = data_[pos_++];
    return true;
  }
  bool u16(uint16_t& v) {
    if (left() < 2) return fail("archive ends early");
    // Big-endian, matching putU16: bytes 01 02 give 0x0102.
    v = static_cast<uint16_t>(data_[pos_] << 8 | data_[pos_ + 1]);
    pos_ += 2;
    return true;
  }
  bool u32(uint32_t& v) {
    if (left() < 4) return fail("archive ends early");
    v = 0;
    for (int k = 0; k < 4; ++k) v = v << 8 | data_[pos_++];
    return true;
  }
  bool u64(uint64_t& v) {
    if (left() < 8) return fail("archive ends early");
    v = 0;
    for (int k = 0; k < 8; ++k) v = v << 8 | data_[pos_++];
    return true;
  }
  // The length is checked against the remaining bytes before UTF-8 validation reads them, so a
  // forged length cannot read past the end.
  bool text(size_t length, std::string& out) {
    if (left() < length) return fail("length beyond the end of the archive");
    if (!isValidUtf8(data_.data() + pos_, length)) return fail("text is not UTF-8");
    out.assign(reinterpret_cast<const char*>(data_.data() + pos_), length);
    pos_ += length;
    return true;
  }

  bool header(uint16_t& version) {
    uint8_t magic[4];
    for (auto& m : magic) {
      // fail keeps the first message, so an input shorter than 4 bytes reports "archive ends
      // early" from u8, not "not an archive".
      if (!u8(m)) return fail("not an archive");
    }
    if (std::memcmp(magic, "TWKA", 4) != 0) return fail("not an archive");
    if (!u16(version)) return false;
    // Version 0, and any version above kFormatVersion, is refused. With kFormatVersion 1, only
    // version 1 is read.
    if (version == 0 || version > KeyedArchiver::kFormatVersion) return fail("unsupported archive version");
    return true;
  }

  bool value(Value& out, int depth) {
    // The same nesting limit the archiver enforces, so any archive it produces stays readable.
    if (depth > KeyedArchiver::kMaxDepth) return fail("values nest too deeply");
    uint8_t tagByte;
    if (!u8(tagByte)) return false;
    // Any byte can be cast to Tag. Values that match no case fall out of the switch to "unknown
    // value type".
    switch (static_cast<Tag>(tagByte)) {
      case Tag::Null:
        out = Value();
        return true;
      case Tag::False:
        out = Value(false);
        return true;
      case Tag::True:
        out = Value(true);
        return true;
      case Tag::Int8: {
        uint8_t v;
        if (!u8(v)) return false;
        // Signed widths are read back from two's complement: byte FF as Int8 gives -1.
        out = Value(static_cast<int8_t>(v));
        return true;
      }
      case Tag::Int16: {
        uint16_t v;
        if (!u16(v)) return false;
        out = Value(static_cast<int16_t>(v));
        return true;
      }
      case Tag::Int32: {
        uint32_t v;
        if (!u32(v)) return false;
        out = Value(static_cast<int32_t>(v));
        return true;
      }
      case Tag::Int64: {
        uint64_t v;
        if (!u64(v)) return false;
        out = Value(static_cast<int64_t>(v));
        return true;
      }
      case Tag::UInt8: {
        uint8_t v;
        if (!u8(v)) return false;
        out = Value(v);
        return true;
      }
      case Tag::UInt16: {
        uint16_t v;
        if (!u16(v)) return false;
        out = Value(v);
        return true;
      }
      case Tag::UInt32: {
        uint32_t v;
        if (!u32(v)) return false;
        out = Value(v);
        return true;
      }
      case Tag::UInt64: {
        uint64_t v;
        if (!u64(v)) return false;
        out = Value(v);
        return true;
      }
      case Tag::Float: {
        uint32_t v;
        if (!u32(v)) return false;
        out = Value(std::bit_cast<float>(v));
        return true;
      }
      case Tag::Double: {
        uint64_t v;
        if (!u64(v)) return false;
        out = Value(std::bit_cast<double>(v));
        return true;
      }
      case Tag::String: {
        uint32_t length;
        std::string s;
        if (!u32(length) || !text(length, s)) return false;
        out = Value(std::move(s));
        return true;
      }
      case Tag::Data: {
        uint32_t length;
        if (!u32(length)) return false;
        if (left() < length) return fail("length beyond the end of the archive");
        out = Value(Data(data_.begin() + pos_, data_.begin() + pos_ + length));
        pos_ += length;
        return true;
      }
      case Tag::Date: {
        uint64_t v;
        if (!u64(v)) return false;
        out = Value(Date(std::bit_cast<double>(v)));
        return true;
      }
      case Tag::Array: {
        uint32_t count;
        if (!u32(count)) return false;
        // Every element takes at least one byte.
        if (count > left()) return fail("count beyond the end of the archive");
        Value::Array array;
        array.reserve(count);
        for (uint32_t k = 0; k < count; ++k) {
          Value e;
          if (!value(e, depth + 1)) return false;
          array.push_back(std::move(e));
        }
        out = Value(std::move(array));
        return true;
      }
      case Tag::Dictionary: {
        uint32_t count;
        if (!u32(count)) return false;
        // Each pair needs at least two bytes (a type byte for the key and one for the value), so
        // the count may be at most half of what is left.
        if (count > left() / 2) return fail("count beyond the end of the archive");
        Value::Dictionary dict;
        for (uint32_t k = 0; k < count; ++k) {
          Value key, v;
          if (!value(key, depth + 1) || !value(v, depth + 1)) return false;
          // A repeated key is an error rather than being silently dropped, because the archiver,
          // writing from a dictionary, never emits one.
          if (!dict.emplace(std::move(key), std::move(v)).second) return fail("dictionary key repeated");
        }
        out = Value(std::move(dict));
        return true;
      }
      case Tag::Object: {
        auto object = std::make_shared<KeyedUnarchiver::ArchivedObject>();
        uint16_t nameLength;
        if (!u16(nameLength) || !text(nameLength, object->name)) return false;
        // An empty class name is rejected; the archiver never writes one.
        if (object->name.empty()) return fail("object without a class name");
        uint32_t count;
        if (!u32(count)) return false;
        // Every field takes at least three bytes (key length and a type byte).
        if (count > left() / 3) return fail("count beyond the end of the archive");
        for (uint32_t k = 0; k < count; ++k) {
          uint16_t keyLength;
          std::string key;
          Value v;
          if (!u16(keyLength) || !text(keyLength, key) || !value(v, depth + 1)) return false;
          // Each object's fields are unique; a repeated key means the archive was not made by the
          // archiver's key map.
          if (!object->fields.emplace(std::move(key), std::move(v)).second) return fail("coding key repeated");
        }
        out = Value(std::static_pointer_cast<ValueObject>(object));
        return true;
      }
    }
    return fail("unknown value type");
  }

  // Every read checks left() first, so pos_ never passes the end and this subtraction never wraps.
  size_t left() const { return data_.size() - pos_; }
  const std::string& error() const { return error_; }

 private:
  // Keeps the first message, so the earliest and most specific cause is reported.
  bool fail(const char* message) {
    if (error_.empty()) error_ = message;
    return false;
  }

  ByteView data_;
  size_t pos_ = 0;
  std::string error_;
};

bool isUnsignedKind(Value::NumberKind k) {
  return k == Value::NumberKind::UInt8 || k == Value::NumberKind::UInt16 || k == Value::NumberKind::UInt32 ||
         k == Value::NumberKind::UInt64;
}

}  // namespace

std::optional<Value> KeyedUnarchiver::unarchiveObject(ByteView data, std::string* error) {
  auto failed = [&](const std::string& message) -> std::optional<Value> {
    if (error) *error = message;
    return std::nullopt;
  };
  // The size limit is checked before any parsing work is done.
  if (data.size() > kMaxArchiveSize) return failed("archive too large");
  Parser parser(data);
  uint16_t version = 0;
  Value root;
  if (!parser.header(version) || !parser.value(root, 0)) return failed(parser.error());
  // The root must use every byte; anything after it makes the archive invalid.
  if (parser.left() != 0) return failed("bytes after the end of the archive");

  KeyedUnarchiver unarchiver;
  // The version is recorded before any class is created, so it is already set while objects
  // decode.
  unarchiver.version_ = version;
  Value made = unarchiver.materialize(root, 0);
  if (unarchiver.hasFailed()) return failed(unarchiver.error_);
  return made;
}

void KeyedUnarchiver::failWithError(std::string message) {
  if (error_.empty()) error_ = message.empty() ? "unarchiving failed" : std::move(message);
}

// Rebuilds arrays and dictionaries, and replaces each ArchivedObject with an instance of its
// registered class. Every other value is returned as it is.
Value KeyedUnarchiver::materialize(const Value& value, int depth) {
  if (hasFailed()) return Value();
  switch (value.type()) {
    case Value::Type::Array: {
      Value::Array array;
      array.reserve(value.array().size());
      for (const Value& e : value.array()) array.push_back(materialize(e, depth + 1));
      return Value(std::move(array));
    }
    case Value::Type::Dictionary: {
      Value::Dictionary dict;
      for (const auto& [k, v] : value.dictionary()) dict.emplace(materialize(k, depth + 1), materialize(v, depth + 1));
      return Value(std::move(dict));
    }
    case Value::Type::Object: {
      auto archived = value.objectAs<ArchivedObject>();
      // An object that is not an ArchivedObject has already been made, so it is returned
      // unchanged.
      if (!archived) return value;
      // The class must be registered as a Coding made from a KeyedUnarchiver&. Otherwise decoding
      // fails before anything is created.
      if (!ClassRegistry::shared().contains<Coding, KeyedUnarchiver&>(archived->name)) {
        failWithError("unknown archived class \"" + archived->name + "\"");
        return Value();
      }
      // The frame is pushed before creation, so decode calls inside the class read this object's
      // fields. It is popped even after an exception, because the exception is caught in between.
      frames_.push_back(archived.get());
      std::shared_ptr<Coding> object;
      try {
        object = ClassRegistry::shared().create<Coding, KeyedUnarchiver&>(archived->name, *this);
      } catch (const std::exception& e) {
        failWithError("decoding \"" + archived->name + "\" failed: " + e.what());
      }
      frames_.pop_back();
      // A null result means the class declined its content. It is reported unless an earlier error
      // is already recorded.
      if (!object) failWithError("class \"" + archived->name + "\" refused its archived content");
      if (hasFailed()) return Value();
      return Value(std::static_pointer_cast<ValueObject>(object));
    }
    default:
      return value;
  }
}

// Fields are looked up in the innermost frame only. A field holding Null counts as missing, so its
// decode returns the default.
const Value* KeyedUnarchiver::field(const std::string& key) const {
  if (frames_.empty()) return nullptr;
  auto& fields = frames_.back()->fields;
  auto it = fields.find(key);
  if (it == fields.end() || it->second.isNull()) return nullptr;
  return &it->second;
}

// Unlike field, this counts a key whose value is Null as present.
bool KeyedUnarchiver::containsValueForKey(const std::string& key) const {
  return !frames_.empty() && frames_.back()->fields.count(key) != 0;
}

namespace {
// The integer of a number field as a signed/unsigned pair, or failure for kinds that are not integers.
struct Integer {
  bool ok = false;
  bool negative = false;
  // Negative values keep their raw bits here: -1 is stored as 0xFFFFFFFFFFFFFFFF with negative
  // set.
  uint64_t magnitude = 0;  // two's complement for negatives
};
Integer integerOf(const Value& v) {
  // A bool reads as 0 or 1, so an integer decode of a bool field succeeds.
  if (v.isBool()) return {true, false, v.boolValue() ? 1u : 0u};
  // Floating kinds are refused even when whole, so 2.0 does not decode as an integer.
  if (!v.isNumber() || v.isFloating()) return {};
  if (isUnsignedKind(v.numberKind())) return {true, false, v.uint64Value()};
  int64_t i = v.int64Value();
  return {true, i < 0, static_cast<uint64_t>(i)};
}
}  // namespace

// A missing or Null key returns 0 with no error. Present values must be integers that fit T
// exactly, or decoding fails.
template <typename T>
static T decodeInteger(KeyedUnarchiver& coder, const Value* v, const std::string& key) {
  if (!v) return 0;
  Integer n = integerOf(*v);
  if (!n.ok) {
    coder.failWithError("value for key \"" + key + "\" is not an integer");
    return 0;
  }
  if (n.negative) {
    int64_t i = static_cast<int64_t>(n.magnitude);
    // A negative value is accepted only by a signed T and only at or above its minimum: -5 fits
    // int32, but -5 as uint32, or -3000000000 as int32, fails.
    if (std::is_signed_v<T> && i >= static_cast<int64_t>(std::numeric_limits<T>::min())) return static_cast<T>(i);
  } else if (n.magnitude <= static_cast<uint64_t>(std::numeric_limits<T>::max())) {
    return static_cast<T>(n.magnitude);
  }
  coder.failWithError("value for key \"" + key + "\" does not fit its width");
  return 0;
}

bool KeyedUnarchiver::decodeBoolForKey(const std::string& key) {
  const Value* v = field(key);
  if (!v) return false;
  Integer n = integerOf(*v);
  if (!n.ok) {
    failWithError("value for key \"" + key + "\" is not a bool");
    return false;
  }
  // Any non-zero integer, such as 2, decodes as true.
  return n.magnitude != 0;
}

int32_t KeyedUnarchiver::decodeInt32ForKey(const std::string& key) {
  return decodeInteger<int32_t>(*this, field(key), key);
}
int64_t KeyedUnarchiver::decodeInt64ForKey(const std::string& key) {
  return decodeInteger<int64_t>(*this, field(key), key);
}
uint32_t KeyedUnarchiver::decodeUInt32ForKey(const std::string& key) {
  return decodeInteger<uint32_t>(*this, field(key), key);
}
uint64_t KeyedUnarchiver::decodeUInt64ForKey(const std::string& key) {
  return decodeInteger<uint64_t>(*this, field(key), key);
}

double KeyedUnarchiver::decodeDoubleForKey(const std::string& key) {
  const Value* v = field(key);
  if (!v) return 0;
  // Integers of any width and bools are accepted and converted to double; only non-numbers fail.
  if (!v->isNumber() && !v->isBool()) {
    failWithError("value for key \"" + key + "\" is not a number");
    return 0;
  }
  return v->doubleValue();
}

std::optional<std::string> KeyedUnarchiver::decodeStringForKey(const std::string& key) {
  const Value* v = field(key);
  if (!v) return std::nullopt;
  if (!v->isString()) {
    failWithError("value for key \"" + key + "\" is not a text");
    return std::nullopt;
  }
  return v->string();
}

std::optional<Data> KeyedUnarchiver::decodeDataForKey(const std::string& key) {
  const Value* v = field(key);
  if (!v) return std::nullopt;
  if (!v->isData()) {
    failWithError("value for key \"" + key + "\" is not data");
    return std::nullopt;
  }
  return v->data();
}

std::optional<Date> KeyedUnarchiver::decodeDateForKey(const std::string& key) {
  const Value* v = field(key);
  if (!v) return std::nullopt;
  if (!v->isDate()) {
    failWithError("value for key \"" + key + "\" is not a date");
    return std::nullopt;
  }
  return v->date();
}

Value KeyedUnarchiver::decodeObjectForKey(const std::string& key) {
  const Value* v = field(key);
  // A missing or Null key, or any earlier failure, gives a Null Value without calling any class.
  if (!v || hasFailed()) return Value();
  const ArchivedObject* current = frames_.back();
  // A second decode of the same key returns the object made the first time, so one archived field
  // never becomes two separate instances.
  auto it = current->made.find(key);
  if (it != current->made.end()) return it->second;
  // The nested field is materialised while this object's frame is still on top. Its own objects
  // push frames above it.
  Value made = materialize(*v, 0);
  if (hasFailed()) return Value();
  // Only a successful result is cached, so a failed decode is never returned from the cache.
  current->made.emplace(key, made);
  return made;
}

}  // namespace platform
