#pragma once
// platform::KeyedArchiver: writes a value tree whose objects adopt Coding into the platform's
// archive format: binary, self-describing (every value carries its type, every object its class
// name and its coding keys) and versioned. Numbers keep their storage width. Object graphs are
// written as trees: an object reached twice is written twice, and a cycle fails the archiving.
//
// Layout (integers big-endian): "TWKA", u16 format version, then the root value. A value is a
// type byte followed by its content; see KeyedArchiver.cpp.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Coding.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Value.h"

namespace platform {

class KeyedArchiver {
 public:
  static constexpr uint16_t kFormatVersion = 1;
  // Containers and objects nest at most this deep.
  static constexpr int kMaxDepth = 100;

  // Type bytes of the format. Lengths and counts are u32; class names and object keys u16.
  enum class Tag : uint8_t {
    Null = 0x00,
    False = 0x01,
    True = 0x02,
    Int8 = 0x10,  // then the number in its width
    Int16 = 0x11,
    Int32 = 0x12,
    Int64 = 0x13,
    UInt8 = 0x14,
    UInt16 = 0x15,
    UInt32 = 0x16,
    UInt64 = 0x17,
    Float = 0x18,       // IEEE 754 single
    Double = 0x19,      // IEEE 754 double
    String = 0x20,      // u32 length, UTF-8
    Data = 0x21,        // u32 length, bytes
    Date = 0x22,        // double, seconds since 1970
    Array = 0x30,       // u32 count, values
    Dictionary = 0x31,  // u32 count, key value pairs
    Object = 0x40,      // u16 class-name length, name, u32 key count, (u16 key length, key, value)...
  };

  // The archive of the value tree; empty when it cannot be archived (an object that does not
  // adopt Coding, nesting beyond kMaxDepth, a text or collection too large). error, when given,
  // receives the reason.
  static Data archivedData(const Value& root, std::string* error = nullptr);
  static Data archivedData(const std::shared_ptr<const Coding>& root, std::string* error = nullptr);

  // Inside encodeWithCoder: each call writes one key of the object being archived; a key written
  // twice keeps the last value.
  void encodeBool(bool value, const std::string& key);
  void encodeInt32(int32_t value, const std::string& key);
  void encodeInt64(int64_t value, const std::string& key);
  void encodeUInt32(uint32_t value, const std::string& key);
  void encodeUInt64(uint64_t value, const std::string& key);
  void encodeDouble(double value, const std::string& key);
  void encodeString(std::string_view value, const std::string& key);
  void encodeData(ByteView value, const std::string& key);
  void encodeDate(Date value, const std::string& key);
  // Any value: numbers of every width, texts, data, dates, arrays, dictionaries, objects.
  void encodeValue(const Value& value, const std::string& key);
  // A nested object; nothing is written for nullptr.
  void encodeObject(const std::shared_ptr<const Coding>& object, const std::string& key);
  // An array of objects (null entries are written as null).
  template <typename T>
  void encodeObjects(const std::vector<std::shared_ptr<T>>& objects, const std::string& key) {
    Value::Array array;
    array.reserve(objects.size());
    for (const auto& o : objects)
      array.emplace_back(std::static_pointer_cast<ValueObject>(std::const_pointer_cast<std::remove_const_t<T>>(o)));
    encodeValue(Value(std::move(array)), key);
  }

  // Marks the archiving as failed (the result is then empty).
  void failWithError(std::string message);
  bool hasFailed() const { return !error_.empty(); }

 private:
  KeyedArchiver() = default;
  using Frame = std::map<std::string, Data>;

  void put(const std::string& key, Data encoded);
  void writeValue(Data& out, const Value& value, int depth);
  void writeObject(Data& out, const ValueObject& object, int depth);

  std::vector<Frame> frames_;
  int depth_ = 0;
  std::string error_;
};

}  // namespace platform
