#pragma once
// BrioOutputStream: the object form's writer of Brio fields from dynamic values. It owns its
// buffer, which grows by doubling, so a write never fails for want of room. Failures raise
// BrioError with the text of the condition that failed.

#include <cstdint>
#include <memory>
#include <string>

#include "Brio/BrioStream.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/Value.h"

class BrioObject;

class BrioOutputStream : public BrioStream {
 public:
  // Capacity 4096.
  static std::shared_ptr<BrioOutputStream> stream();
  // Capacity n + 64.
  static std::shared_ptr<BrioOutputStream> streamWithCapability(int32_t n);
  BrioOutputStream();
  // Capacity n, at least 1.
  explicit BrioOutputStream(int32_t bufferSize);

  // Makes room for n more bytes: doubles the capacity until it holds them.
  void preventBufferOverflow(int32_t n);
  // A copy of the bytes written so far.
  platform::Data data() const;
  uint8_t* mutableBuffer() { return storage_.data(); }

  void writeTag(int32_t tag, int32_t type);
  void writeInt1(int8_t value);
  void writeInt2(int16_t value);
  void writeInt4(int32_t value);
  void writeInt8(int64_t value);
  void writeBytes(const void* bytes, int32_t size);
  void fillWithZero(int32_t n);

  // Head and body at the smallest width.
  void writeInt(int64_t value, int32_t tag);
  void writeFloat(float value, int32_t tag);
  void writeDouble(double value, int32_t tag);

  // One value of the writer's kind; an absent (null) value writes nothing when not required and
  // fails with "required == NO" when required.
  void writeNumber(const platform::Value& value, int32_t tag, bool required);
  void writeString(const platform::Value& value, int32_t tag, bool required);
  void writeData(const platform::Value& value, int32_t tag, bool required);
  void writeArray(const platform::Value& value, int32_t tag, bool required);
  void writeDictionary(const platform::Value& value, int32_t tag, bool required);
  void writeObject(const platform::Value& value, int32_t tag, bool required);
  void writeObject(const std::shared_ptr<BrioObject>& record, int32_t tag, bool required);
  // Dispatches on the value's kind: dictionary, array, number, record, string, byte array.
  void writeAnything(const platform::Value& value, int32_t tag, bool required);

 protected:
  int32_t originLength() const override { return cursor_; }

 private:
  bool absent(const platform::Value& value, bool required);
  void setCapacity(int64_t capacity);

  struct Nesting {
    explicit Nesting(BrioOutputStream& stream);
    ~Nesting();
    BrioOutputStream& stream;
  };

  platform::Data storage_;
  int depth_ = 0;
};
