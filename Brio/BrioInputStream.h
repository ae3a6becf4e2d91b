#pragma once
// BrioInputStream: the object form's reader of Brio fields into dynamic values (numbers keeping
// the width of the code found, strings, byte arrays, arrays, dictionaries, records). It borrows
// the bytes it reads: their owner keeps them valid while it reads. A field is looked up at the
// next head only. Failures raise BrioError with the text of the condition that failed.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "Brio/BrioDescription.h"
#include "Brio/BrioStream.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/Value.h"

class BrioClass;
class BrioObject;
class BrioPair;

class BrioInputStream : public BrioStream {
 public:
  // Reads the bytes in place. The stream is absent when the bytes are absent or the length is
  // negative.
  static std::shared_ptr<BrioInputStream> streamWithBuffer(const uint8_t* bytes, int32_t length);
  static std::shared_ptr<BrioInputStream> streamWithData(const platform::Data& data);
  static std::shared_ptr<BrioInputStream> streamWithData(platform::Data&&) = delete;  // would dangle
  BrioInputStream(const uint8_t* bytes, int32_t length);
  explicit BrioInputStream(const platform::Data& data);
  explicit BrioInputStream(platform::Data&&) = delete;  // would dangle

  // A copy of the whole input.
  platform::Data data() const;

  // Sets headType/headTag from the next head; false at the end of the input (nothing changes).
  // readHead also moves the cursor past the head.
  bool peakHead();
  bool readHead();

  // Raw big-endian bodies at the cursor, without a head.
  int8_t readInt1();
  int16_t readInt2();
  int32_t readInt4();
  int64_t readInt8();
  float readFloat();
  double readDouble();

  // The field at the tag, which must be the next one. Integers accept the integer codes and the
  // zero code; the float and double reads accept only their own code.
  int64_t readInt(int32_t tag);
  float readFloat(int32_t tag);
  double readDouble(int32_t tag);

  // n raw bytes; fails when fewer remain.
  platform::Data readBytes(int32_t n);
  platform::Data readDataWithSize(int32_t n) { return readBytes(n); }
  // Moves the cursor by n, at most to the end of the input.
  void skip(int32_t n);

  // Reads of one value at a tag: absent (null / nullopt) when the field is absent and not
  // required; a required absent field fails with "required == NO".
  platform::Value readNumber(int32_t tag, bool required);
  // A string whose bytes are not valid UTF-8 reads as absent.
  std::optional<std::string> readString(int32_t tag, bool required);
  std::optional<platform::Data> readData(int32_t tag, bool required);
  std::shared_ptr<BrioObject> readObject(int32_t tag, bool required, const BrioClass* cls);
  platform::Value readArray(int32_t tag, bool required, const BrioDescription& element);
  platform::Value readDictionary(int32_t tag, bool required, const std::shared_ptr<BrioPair>& pair);
  platform::Value readAnything(int32_t tag, bool required, const BrioDescription& description);

  int32_t headType() const { return headType_; }
  void setHeadType(int32_t type) { headType_ = type; }
  int32_t headTag() const { return headTag_; }

 protected:
  int32_t originLength() const override { return streamSize_; }

 private:
  // Peeks the next head; true when it carries the tag and is not a struct end. Raises
  // "required == NO" when it is absent and required.
  bool lookUp(int32_t tag, bool required);
  void need(int64_t length) const;
  void skipNestedRecord();

  struct Nesting {
    explicit Nesting(BrioInputStream& stream);
    ~Nesting();
    BrioInputStream& stream;
  };

  int32_t headType_ = 14;
  int32_t headTag_ = 0;
  int depth_ = 0;
};
