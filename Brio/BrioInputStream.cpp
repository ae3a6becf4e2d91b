/*
 * Reads the object form's tagged fields from a borrowed byte range, one head at a time. A head
 * byte carries the type in its low four bits and the tag in its high four; tag 15 means the real
 * tag is in the following byte. Typed reads check the head against the expected tag and type, then
 * consume a big-endian body. readAnything dispatches on a BrioDescription to the number, string,
 * data, record, array and dictionary readers. Records, arrays and dictionaries count their depth
 * through Nesting, so input nested too deeply fails with BrioError instead of recursing without
 * bound.
 */
#include "Brio/BrioInputStream.h"

#include <unicode/utf8.h>

#include <bit>
#include <cstring>

#include "Brio/BrioClass.h"
#include "Brio/BrioError.h"
#include "Brio/BrioObject.h"
#include "Brio/BrioPair.h"
#include "Brio/BrioType.h"
#include "Brio/tarn/ByteOrder.h"

namespace {

const char* kShortInput = "_cursor + length <= _streamSize";

// U8_NEXT gives a negative code point for a malformed or truncated sequence, so one bad sequence
// rejects the whole string.
bool isValidUtf8(const uint8_t* bytes, int32_t length) {
  int32_t i = 0;
  while (i < length) {
    UChar32 c;
    U8_NEXT(bytes, i, length, c);
    if (c < 0) return false;
  }
  return true;
}

}  // namespace

// Undoes its own increment before throwing, because no destructor runs for an object whose
// constructor threw.
BrioInputStream::Nesting::Nesting(BrioInputStream& s) : stream(s) {
  if (++stream.depth_ > kBrioMaxNestingDepth) {
    --stream.depth_;
    throw BrioError("nesting too deep");
  }
}
BrioInputStream::Nesting::~Nesting() {
  --stream.depth_;
}

std::shared_ptr<BrioInputStream> BrioInputStream::streamWithBuffer(const uint8_t* bytes, int32_t length) {
  if (!bytes || length < 0) return nullptr;
  return std::make_shared<BrioInputStream>(bytes, length);
}

std::shared_ptr<BrioInputStream> BrioInputStream::streamWithData(const platform::Data& data) {
  return std::make_shared<BrioInputStream>(data);
}

BrioInputStream::BrioInputStream(const uint8_t* bytes, int32_t length) {
  streamBuffer_ = bytes;
  // A negative length is treated as empty input.
  streamSize_ = length < 0 ? 0 : length;
}

BrioInputStream::BrioInputStream(const platform::Data& data)
    : BrioInputStream(data.data(), static_cast<int32_t>(std::min<size_t>(data.size(), INT32_MAX))) {}

platform::Data BrioInputStream::data() const {
  return platform::Data(streamBuffer_, streamBuffer_ + streamSize_);
}

void BrioInputStream::need(int64_t length) const {
  // The sum is taken in 64 bits, so a large length cannot wrap past the size check. A negative
  // length, such as a corrupt 4-byte count, fails as well.
  if (length < 0 || cursor_ + length > streamSize_) throw BrioError(kShortInput);
}

bool BrioInputStream::peakHead() {
  if (cursor_ >= streamSize_) return false;
  uint8_t byte = streamBuffer_[cursor_];
  int32_t type = byte & 0x0F;
  int32_t tag = byte >> 4;
  // Byte 0x23 gives tag 2 and type 3 in one byte. Byte 0xF3 followed by 0x14 gives tag 20 and type
  // 3 across two bytes.
  if (tag == 15) {
    need(2);
    tag = streamBuffer_[cursor_ + 1];
  }
  headType_ = type;
  headTag_ = tag;
  return true;
}

bool BrioInputStream::readHead() {
  if (!peakHead()) return false;
  // Advances by the same one or two bytes that peakHead examined.
  cursor_ += (streamBuffer_[cursor_] >> 4) == 15 ? 2 : 1;
  return true;
}

int8_t BrioInputStream::readInt1() {
  need(1);
  return static_cast<int8_t>(streamBuffer_[cursor_++]);
}

int16_t BrioInputStream::readInt2() {
  need(2);
  int16_t v = tarn::loadBigEndian<int16_t>(streamBuffer_ + cursor_);
  cursor_ += 2;
  return v;
}

int32_t BrioInputStream::readInt4() {
  need(4);
  int32_t v = tarn::loadBigEndian<int32_t>(streamBuffer_ + cursor_);
  cursor_ += 4;
  return v;
}

int64_t BrioInputStream::readInt8() {
  need(8);
  int64_t v = tarn::loadBigEndian<int64_t>(streamBuffer_ + cursor_);
  cursor_ += 8;
  return v;
}

float BrioInputStream::readFloat() {
  return std::bit_cast<float>(readInt4());
}
double BrioInputStream::readDouble() {
  return std::bit_cast<double>(readInt8());
}

platform::Data BrioInputStream::readBytes(int32_t n) {
  need(n);
  platform::Data bytes(streamBuffer_ + cursor_, streamBuffer_ + cursor_ + n);
  cursor_ += n;
  return bytes;
}

void BrioInputStream::skip(int32_t n) {
  if (n <= 0) return;
  // Clamps at the end of the input instead of failing. Comparing against the remaining count
  // avoids overflow in cursor_ + n.
  cursor_ = n > streamSize_ - cursor_ ? streamSize_ : cursor_ + n;
}

bool BrioInputStream::lookUp(int32_t tag, bool required) {
  // A struct end with a matching tag counts as absent, so an optional read at a record's end
  // leaves the closing head for the caller.
  bool present = peakHead() && headTag_ == tag && headType_ != BRIO_TYPE_STRUCT_E;
  if (!present) {
    if (required) throw BrioError("required == NO");
    return false;
  }
  readHead();
  return true;
}

int64_t BrioInputStream::readInt(int32_t tag) {
  if (!readHead()) throw BrioError("required == NO");
  if (headTag_ != tag) throw BrioError("_headTag == tag");
  switch (headType_) {
    // The zero code has no body and stands for 0.
    case BRIO_TYPE_ZERO_TAG:
      return 0;
    case BRIO_TYPE_INT1:
      return readInt1();
    case BRIO_TYPE_INT2:
      return readInt2();
    case BRIO_TYPE_INT4:
      return readInt4();
    case BRIO_TYPE_INT8:
      return readInt8();
    default:
      throw BrioError("0");
  }
}

float BrioInputStream::readFloat(int32_t tag) {
  if (!readHead()) throw BrioError("required == NO");
  if (headTag_ != tag) throw BrioError("_headTag == tag");
  if (headType_ != BRIO_TYPE_FLOAT) throw BrioError("_headType == BRIO_TYPE_FLOAT");
  return readFloat();
}

double BrioInputStream::readDouble(int32_t tag) {
  if (!readHead()) throw BrioError("required == NO");
  if (headTag_ != tag) throw BrioError("_headTag == tag");
  if (headType_ != BRIO_TYPE_DOUBLE) throw BrioError("_headType == BRIO_TYPE_DOUBLE");
  return readDouble();
}

platform::Value BrioInputStream::readNumber(int32_t tag, bool required) {
  if (!lookUp(tag, required)) return {};
  switch (headType_) {
    case BRIO_TYPE_ZERO_TAG:
      // Zero keeps the narrowest width, int8.
      return platform::Value(static_cast<int8_t>(0));
    case BRIO_TYPE_INT1:
      return platform::Value(readInt1());
    case BRIO_TYPE_INT2:
      return platform::Value(readInt2());
    case BRIO_TYPE_INT4:
      return platform::Value(readInt4());
    case BRIO_TYPE_INT8:
      return platform::Value(readInt8());
    case BRIO_TYPE_FLOAT:
      return platform::Value(readFloat());
    case BRIO_TYPE_DOUBLE:
      return platform::Value(readDouble());
    default:
      throw BrioError("0");
  }
}

std::optional<std::string> BrioInputStream::readString(int32_t tag, bool required) {
  if (!lookUp(tag, required)) return std::nullopt;
  int32_t length;
  if (headType_ == BRIO_TYPE_STRING1) {
    // The one-byte length is read unsigned, so lengths 128–255 do not turn negative.
    length = static_cast<uint8_t>(readInt1());
  } else if (headType_ == BRIO_TYPE_STRING4) {
    length = readInt4();
  } else {
    throw BrioError("0");
  }
  need(length);
  const uint8_t* bytes = streamBuffer_ + cursor_;
  // The cursor passes the bytes before the UTF-8 check, so an invalid string still leaves the
  // stream at the next field.
  cursor_ += length;
  if (!isValidUtf8(bytes, length)) return std::nullopt;
  return std::string(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length));
}

std::optional<platform::Data> BrioInputStream::readData(int32_t tag, bool required) {
  if (!lookUp(tag, required)) return std::nullopt;
  if (headType_ != BRIO_TYPE_SIMPLE_LIST) throw BrioError("_headType == BRIO_TYPE_SIMPLE_LIST");
  if (!readHead()) throw BrioError(kShortInput);
  if (headType_ != BRIO_TYPE_INT1 || headTag_ != 0) throw BrioError("_headType == BRIO_TYPE_INT1 && _headTag == 0");
  int64_t length = readInt(0);
  if (length < 0 || length > INT32_MAX) throw BrioError(kShortInput);
  return readBytes(static_cast<int32_t>(length));
}

std::shared_ptr<BrioObject> BrioInputStream::readObject(int32_t tag, bool required, const BrioClass* cls) {
  if (!lookUp(tag, required)) return nullptr;
  if (headType_ != BRIO_TYPE_STRUCT_S) throw BrioError("_headType == BRIO_TYPE_STRUCT_S");
  // Only record classes have an __unpack to read into.
  if (!cls || cls->kind() != BrioClass::Kind::Record)
    throw BrioError("[cls instancesRespondToSelector:@selector(__unpack:)]");
  Nesting nesting(*this);
  std::shared_ptr<BrioObject> record = cls->createObject();
  record->__unpack(*this);
  // Skips whatever __unpack left unread, through the matching struct end, so the cursor lands just
  // after this record.
  skipNestedRecord();
  return record;
}

// Walks the rest of a nested record, without recursion, up to its matching struct end.
void BrioInputStream::skipNestedRecord() {
  // depth counts open structs, starting with the one being skipped. A struct start raises it and a
  // struct end lowers it, so the loop stops once the outer record's end is consumed. For lists and
  // maps only the count is read here; their elements are then walked as ordinary heads.
  int64_t depth = 1;
  while (depth > 0) {
    if (!readHead()) throw BrioError(kShortInput);
    switch (headType_) {
      case BRIO_TYPE_INT1:
        need(1);
        cursor_ += 1;
        break;
      case BRIO_TYPE_INT2:
        need(2);
        cursor_ += 2;
        break;
      case BRIO_TYPE_INT4:
      case BRIO_TYPE_FLOAT:
        need(4);
        cursor_ += 4;
        break;
      case BRIO_TYPE_INT8:
      case BRIO_TYPE_DOUBLE:
        need(8);
        cursor_ += 8;
        break;
      case BRIO_TYPE_STRING1: {
        int32_t length = static_cast<uint8_t>(readInt1());
        need(length);
        cursor_ += length;
        break;
      }
      case BRIO_TYPE_STRING4: {
        int32_t length = readInt4();
        need(length);
        cursor_ += length;
        break;
      }
      case BRIO_TYPE_MAP:
      case BRIO_TYPE_LIST:
        readInt(0);
        break;
      case BRIO_TYPE_STRUCT_S:
        ++depth;
        break;
      case BRIO_TYPE_STRUCT_E:
        --depth;
        break;
      case BRIO_TYPE_ZERO_TAG:
        break;
      case BRIO_TYPE_SIMPLE_LIST: {
        if (!readHead()) throw BrioError(kShortInput);
        if (headType_ != BRIO_TYPE_INT1 || headTag_ != 0) {
          throw BrioError("_headType == BRIO_TYPE_INT1 && _headTag == 0");
        }
        int64_t length = readInt(0);
        need(length);
        cursor_ += static_cast<int32_t>(length);
        break;
      }
      default:
        throw BrioError("0");
    }
  }
}

platform::Value BrioInputStream::readArray(int32_t tag, bool required, const BrioDescription& element) {
  if (!lookUp(tag, required)) return {};
  if (headType_ != BRIO_TYPE_LIST) throw BrioError("_headType == BRIO_TYPE_LIST");
  Nesting nesting(*this);
  int64_t count = readInt(0);
  platform::Value::Array array;
  // Each element takes at least one byte of what remains.
  if (count > 0) array.reserve(static_cast<size_t>(std::min<int64_t>(count, streamSize_ - cursor_)));
  for (int64_t i = 0; i < count; ++i) {
    platform::Value value = readAnything(0, true, element);
    // A null element, such as a string with invalid UTF-8, fails the whole array.
    if (value.isNull()) throw BrioError("object cannot be nil");
    array.push_back(std::move(value));
  }
  return platform::Value(std::move(array));
}

platform::Value BrioInputStream::readDictionary(int32_t tag, bool required, const std::shared_ptr<BrioPair>& pair) {
  if (!lookUp(tag, required)) return {};
  if (headType_ != BRIO_TYPE_MAP) throw BrioError("_headType == BRIO_TYPE_MAP");
  if (!pair) throw BrioError("0");
  Nesting nesting(*this);
  int64_t count = readInt(0);
  platform::Value::Dictionary dictionary;
  // Within each entry, the key is read at tag 0 and the value at tag 1.
  for (int64_t i = 0; i < count; ++i) {
    platform::Value key = readAnything(0, true, pair->key());
    platform::Value value = readAnything(1, true, pair->value());
    if (key.isNull() || value.isNull()) throw BrioError("object cannot be nil");
    dictionary[std::move(key)] = std::move(value);
  }
  return platform::Value(std::move(dictionary));
}

platform::Value BrioInputStream::readAnything(int32_t tag, bool required, const BrioDescription& description) {
  // A pair with a key description stands for a dictionary. A pair without one stands for an array
  // whose elements follow the pair's value description.
  if (const auto& pair = description.pairValue()) {
    if (!pair->key().isAbsent()) return readDictionary(tag, required, pair);
    return readArray(tag, required, pair->value());
  }
  const BrioClass* cls = description.classValue();
  if (!cls) throw BrioError("0");
  switch (cls->kind()) {
    case BrioClass::Kind::Number:
      return readNumber(tag, required);
    case BrioClass::Kind::String: {
      auto text = readString(tag, required);
      return text ? platform::Value(std::move(*text)) : platform::Value();
    }
    case BrioClass::Kind::Record: {
      auto record = readObject(tag, required, cls);
      // An absent record that was not required becomes a value built from a null pointer.
      return platform::Value(std::static_pointer_cast<platform::ValueObject>(record));
    }
    case BrioClass::Kind::Data: {
      auto data = readData(tag, required);
      return data ? platform::Value(std::move(*data)) : platform::Value();
    }
    default:
      throw BrioError("0");
  }
}
