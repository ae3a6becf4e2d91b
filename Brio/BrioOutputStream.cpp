/*
 * Serialises values into a growable byte buffer as tagged fields: each field starts with a header
 * naming its tag and wire type, followed by big-endian payload bytes. writeAnything dispatches a
 * value by its kind to the typed writers. Arrays, dictionaries and records recurse back into it,
 * and a Nesting guard counts the depth across them. A record is packed into a separate inner
 * stream, and its bytes are copied between struct start and end markers. data() returns the bytes
 * written so far.
 */
#include "Brio/BrioOutputStream.h"

#include <bit>
#include <cstring>
#include <new>

#include "Brio/BrioError.h"
#include "Brio/BrioObject.h"
#include "Brio/BrioType.h"
#include "Brio/tarn/ByteOrder.h"

// Undoes its own increment before throwing, since a destructor does not run when the constructor
// fails.
BrioOutputStream::Nesting::Nesting(BrioOutputStream& s) : stream(s) {
  if (++stream.depth_ > kBrioMaxNestingDepth) {
    --stream.depth_;
    throw BrioError("nesting too deep");
  }
}
BrioOutputStream::Nesting::~Nesting() {
  --stream.depth_;
}

std::shared_ptr<BrioOutputStream> BrioOutputStream::stream() {
  return std::make_shared<BrioOutputStream>();
}

std::shared_ptr<BrioOutputStream> BrioOutputStream::streamWithCapability(int32_t n) {
  // Adds 64 bytes of headroom in 64-bit arithmetic and clamps to INT32_MAX, so n = INT32_MAX still
  // yields a valid size.
  int64_t capacity = static_cast<int64_t>(n) + 64;
  return std::make_shared<BrioOutputStream>(capacity > INT32_MAX ? INT32_MAX : static_cast<int32_t>(capacity));
}

BrioOutputStream::BrioOutputStream() : BrioOutputStream(4096) {}

BrioOutputStream::BrioOutputStream(int32_t bufferSize) {
  // A non-positive size becomes 1, keeping the capacity above zero so that doubling in
  // preventBufferOverflow can grow it.
  setCapacity(bufferSize <= 0 ? 1 : bufferSize);
}

void BrioOutputStream::setCapacity(int64_t capacity) {
  if (capacity > INT32_MAX) throw BrioError("_streamBuffer");
  try {
    storage_.resize(static_cast<size_t>(capacity));
  } catch (const std::bad_alloc&) {
    throw BrioError("_streamBuffer");
  }
  streamBuffer_ = storage_.data();
  streamSize_ = static_cast<int32_t>(capacity);
}

void BrioOutputStream::preventBufferOverflow(int32_t n) {
  if (streamSize_ == 0) throw BrioError("_streamSize != 0");
  int64_t capacity = streamSize_;
  // Doubles until n more bytes fit, in 64-bit to avoid overflow: capacity 4096 with cursor 4000
  // and n 200 becomes 8192. Past INT32_MAX, setCapacity throws.
  if (capacity - cursor_ >= n) return;
  while (capacity - cursor_ < n) capacity *= 2;
  setCapacity(capacity);
}

platform::Data BrioOutputStream::data() const {
  // Copies only the written bytes up to the cursor, not the spare capacity.
  return platform::Data(storage_.begin(), storage_.begin() + cursor_);
}

void BrioOutputStream::writeBytes(const void* bytes, int32_t size) {
  if (size <= 0) return;
  preventBufferOverflow(size);
  std::memcpy(storage_.data() + cursor_, bytes, static_cast<size_t>(size));
  cursor_ += size;
}

void BrioOutputStream::fillWithZero(int32_t n) {
  if (n <= 0) return;
  preventBufferOverflow(n);
  std::memset(storage_.data() + cursor_, 0, static_cast<size_t>(n));
  cursor_ += n;
}

void BrioOutputStream::writeTag(int32_t tag, int32_t type) {
  if (tag < 0 || tag > 255) throw BrioError("tag >= 0 && tag <= 255");
  uint8_t head[2];
  // Tags below 15 share one byte with the type, so tag 7 with type 2 gives 0x72. From 15 up, the
  // high nibble 0xF marks that the tag follows in a second byte: tag 20 with type 2 gives 0xF2
  // 0x14.
  if (tag < 15) {
    head[0] = static_cast<uint8_t>((tag << 4) | (type & 0x0F));
    writeBytes(head, 1);
  } else {
    head[0] = static_cast<uint8_t>(0xF0 | (type & 0x0F));
    head[1] = static_cast<uint8_t>(tag);
    writeBytes(head, 2);
  }
}

void BrioOutputStream::writeInt1(int8_t value) {
  writeBytes(&value, 1);
}

void BrioOutputStream::writeInt2(int16_t value) {
  uint8_t b[2];
  tarn::storeBigEndian(b, value);
  writeBytes(b, 2);
}

void BrioOutputStream::writeInt4(int32_t value) {
  uint8_t b[4];
  tarn::storeBigEndian(b, value);
  writeBytes(b, 4);
}

void BrioOutputStream::writeInt8(int64_t value) {
  uint8_t b[8];
  tarn::storeBigEndian(b, value);
  writeBytes(b, 8);
}

void BrioOutputStream::writeInt(int64_t value, int32_t tag) {
  // Zero needs no payload; other values take the narrowest signed width: 100 takes one byte, 300
  // takes two (0x01 0x2C) and 70000 takes four.
  if (value == 0) {
    writeTag(tag, BRIO_TYPE_ZERO_TAG);
  } else if (value >= INT8_MIN && value <= INT8_MAX) {
    writeTag(tag, BRIO_TYPE_INT1);
    writeInt1(static_cast<int8_t>(value));
  } else if (value >= INT16_MIN && value <= INT16_MAX) {
    writeTag(tag, BRIO_TYPE_INT2);
    writeInt2(static_cast<int16_t>(value));
  } else if (value >= INT32_MIN && value <= INT32_MAX) {
    writeTag(tag, BRIO_TYPE_INT4);
    writeInt4(static_cast<int32_t>(value));
  } else {
    writeTag(tag, BRIO_TYPE_INT8);
    writeInt8(value);
  }
}

void BrioOutputStream::writeFloat(float value, int32_t tag) {
  writeTag(tag, BRIO_TYPE_FLOAT);
  // The float's bit pattern goes out as a big-endian 4-byte integer; writeDouble does the same
  // with 8 bytes.
  writeInt4(std::bit_cast<int32_t>(value));
}

void BrioOutputStream::writeDouble(double value, int32_t tag) {
  writeTag(tag, BRIO_TYPE_DOUBLE);
  writeInt8(std::bit_cast<int64_t>(value));
}

// Returns true for a null optional value, which callers then skip; a null required value throws.
bool BrioOutputStream::absent(const platform::Value& value, bool required) {
  if (!value.isNull()) return false;
  if (required) throw BrioError("required == NO");
  return true;
}

void BrioOutputStream::writeNumber(const platform::Value& value, int32_t tag, bool required) {
  if (absent(value, required)) return;
  if (!value.isNumber() && !value.isBool()) throw BrioError("[value isKindOfClass:[NSNumber class]]");
  switch (value.objCType()) {
    case 'd':
      writeDouble(value.doubleValue(), tag);
      break;
    case 'f':
      writeFloat(static_cast<float>(value.doubleValue()), tag);
      break;
    default:
      writeInt(value.numberKind() == platform::Value::NumberKind::UInt64 ? static_cast<int64_t>(value.uint64Value())
                                                                         : value.int64Value(),
               tag);
  }
}

void BrioOutputStream::writeString(const platform::Value& value, int32_t tag, bool required) {
  if (absent(value, required)) return;
  if (!value.isString()) throw BrioError("[value isKindOfClass:[NSString class]]");
  const std::string& text = value.string();
  if (text.size() > INT32_MAX) throw BrioError("_streamBuffer");
  // Lengths under 256 fit in one unsigned byte, cast through int8; longer strings use a 4-byte
  // length.
  if (text.size() < 256) {
    writeTag(tag, BRIO_TYPE_STRING1);
    writeInt1(static_cast<int8_t>(static_cast<uint8_t>(text.size())));
  } else {
    writeTag(tag, BRIO_TYPE_STRING4);
    writeInt4(static_cast<int32_t>(text.size()));
  }
  writeBytes(text.data(), static_cast<int32_t>(text.size()));
}

void BrioOutputStream::writeData(const platform::Value& value, int32_t tag, bool required) {
  if (absent(value, required)) return;
  if (!value.isData()) throw BrioError("[value isKindOfClass:[NSData class]]");
  const platform::Data& bytes = value.data();
  if (bytes.size() > INT32_MAX) throw BrioError("_streamBuffer");
  // Written as a simple list: its header, an element-type header at tag 0, the byte count as an
  // integer at tag 0, then the raw bytes.
  writeTag(tag, BRIO_TYPE_SIMPLE_LIST);
  writeTag(0, BRIO_TYPE_INT1);
  writeInt(static_cast<int64_t>(bytes.size()), 0);
  writeBytes(bytes.data(), static_cast<int32_t>(bytes.size()));
}

void BrioOutputStream::writeArray(const platform::Value& value, int32_t tag, bool required) {
  if (absent(value, required)) return;
  if (!value.isArray()) throw BrioError("[value isKindOfClass:[NSArray class]]");
  Nesting nesting(*this);
  const auto& array = value.array();
  writeTag(tag, BRIO_TYPE_LIST);
  // The count goes first at tag 0, then each element at tag 0 as required, so a null element
  // throws.
  writeInt(static_cast<int64_t>(array.size()), 0);
  for (const auto& element : array) writeAnything(element, 0, true);
}

void BrioOutputStream::writeDictionary(const platform::Value& value, int32_t tag, bool required) {
  if (absent(value, required)) return;
  if (!value.isDictionary()) throw BrioError("[value isKindOfClass:[NSDictionary class]]");
  Nesting nesting(*this);
  const auto& dictionary = value.dictionary();
  writeTag(tag, BRIO_TYPE_MAP);
  writeInt(static_cast<int64_t>(dictionary.size()), 0);
  for (const auto& [key, element] : dictionary) {
    // Each entry writes its key at tag 0 and its value at tag 1.
    writeAnything(key, 0, true);
    writeAnything(element, 1, true);
  }
}

void BrioOutputStream::writeObject(const platform::Value& value, int32_t tag, bool required) {
  if (absent(value, required)) return;
  auto record = value.objectAs<BrioObject>();
  if (!record) throw BrioError("[value isKindOfClass:[BrioObject class]]");
  writeObject(record, tag, required);
}

void BrioOutputStream::writeObject(const std::shared_ptr<BrioObject>& record, int32_t tag, bool required) {
  if (!record) {
    if (required) throw BrioError("required == NO");
    return;
  }
  Nesting nesting(*this);
  BrioOutputStream inner(4096);
  // The inner stream starts at the outer depth, so nesting limits hold across nested records.
  inner.depth_ = depth_;
  record->__pack(inner);
  writeTag(tag, BRIO_TYPE_STRUCT_S);
  // The inner bytes are copied only after packing succeeds, so a failing record leaves nothing of
  // itself in this stream.
  writeBytes(inner.streamBuffer(), inner.cursor());
  writeTag(0, BRIO_TYPE_STRUCT_E);
}

void BrioOutputStream::writeAnything(const platform::Value& value, int32_t tag, bool required) {
  if (absent(value, required)) return;
  switch (value.type()) {
    case platform::Value::Type::Dictionary:
      writeDictionary(value, tag, required);
      break;
    case platform::Value::Type::Array:
      writeArray(value, tag, required);
      break;
    // Bools and numbers both go through writeNumber, which picks the width from the number's type
    // code.
    case platform::Value::Type::Bool:
    case platform::Value::Type::Number:
      writeNumber(value, tag, required);
      break;
    case platform::Value::Type::Object:
      if (!value.objectAs<BrioObject>()) throw BrioError("0");
      writeObject(value, tag, required);
      break;
    case platform::Value::Type::String:
      writeString(value, tag, required);
      break;
    case platform::Value::Type::Data:
      writeData(value, tag, required);
      break;
    default:
      throw BrioError("0");
  }
}
