/*
 * Reads the fields of one TLV value within bounds set up from the value length. Every field reader
 * checks the value counter before it moves. The length-prefixed readers leave position and counter
 * unchanged when the count, or the bytes it announces, do not fit.
 */
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlvValueReader.h"

#include "KynSDK/extern/OrvoSDK/Util/OrvoByteCodec.h"
#include "KynSDK/extern/OrvoSDK/Util/OrvoText.h"

bool OrvoTlvValueReader::begin(const uint8_t** cursor, int32_t* left) {
  if (!cursor || !*cursor || !left) return false;
  uint16_t length = 0;
  if (orvo_get_u16(cursor, &length, left) != 0) return false;
  // The 2 length bytes are taken at this point. The list count is lowered by the whole value here,
  // not as fields are read.
  if (*left < length) return false;
  *left -= length;
  // p_ starts just past the length; the list cursor itself does not move until finish().
  start_ = p_ = *cursor;
  counter_ = length;
  length_ = length;
  return true;
}

bool OrvoTlvValueReader::u8(uint8_t& value) {
  return orvo_get_u8(&p_, &value, &counter_) == 0;
}

bool OrvoTlvValueReader::i8(int8_t& value) {
  uint8_t raw = 0;
  if (!u8(raw)) return false;
  value = static_cast<int8_t>(raw);
  return true;
}

bool OrvoTlvValueReader::u16(uint16_t& value) {
  return orvo_get_u16(&p_, &value, &counter_) == 0;
}

bool OrvoTlvValueReader::u32(uint32_t& value) {
  return orvo_get_u32(&p_, &value, &counter_) == 0;
}

bool OrvoTlvValueReader::fixed(platform::Data& value, int32_t count) {
  if (count < 0 || counter_ < count) return false;
  value.assign(p_, p_ + count);
  p_ += count;
  counter_ -= count;
  return true;
}

bool OrvoTlvValueReader::bytes16(platform::Data& value) {
  const uint8_t* mark = p_;
  int32_t markCounter = counter_;
  uint16_t count = 0;
  // Rewinding keeps the count unread on failure: a count of 10 with 4 bytes left returns false and
  // leaves p_ before the count.
  if (!u16(count) || !fixed(value, count)) {
    p_ = mark;
    counter_ = markCounter;
    return false;
  }
  return true;
}

bool OrvoTlvValueReader::text(std::string& value, int32_t count, bool asciiOnly) {
  if (count < 0 || counter_ < count) return false;
  value = orvoTextFromBytes({p_, static_cast<size_t>(count)}, asciiOnly);
  p_ += count;
  counter_ -= count;
  return true;
}

bool OrvoTlvValueReader::text16(std::string& value, bool asciiOnly) {
  uint16_t count = 0;
  if (counter_ < 2) return false;
  const uint8_t* peek = p_;
  int32_t peekCounter = counter_;
  // The count is read on a copy, so a count that is too long consumes nothing. Example: 7 bytes
  // left, count 6, 5 after it, so the read fails.
  orvo_get_u16(&peek, &count, &peekCounter);
  if (peekCounter < count) return false;
  p_ = peek;
  counter_ = peekCounter;
  return text(value, count, asciiOnly);
}

bool OrvoTlvValueReader::text8(std::string& value, bool asciiOnly) {
  uint8_t count = 0;
  // p_[0] is the count byte. It is looked at only once a byte is known to remain, and it must not
  // exceed the bytes after it.
  if (counter_ < 1 || counter_ - 1 < p_[0]) return false;
  u8(count);
  return text(value, count, asciiOnly);
}

bool OrvoTlvValueReader::skip16() {
  uint16_t count = 0;
  if (counter_ < 2) return false;
  const uint8_t* peek = p_;
  int32_t peekCounter = counter_;
  orvo_get_u16(&peek, &count, &peekCounter);
  if (peekCounter < count) return false;
  p_ = peek + count;
  counter_ = peekCounter - count;
  return true;
}

bool OrvoTlvValueReader::skip(int32_t count) {
  if (count < 0 || counter_ < count) return false;
  p_ += count;
  counter_ -= count;
  return true;
}
