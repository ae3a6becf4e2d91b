/*
 * Forwards fixed-width reads to the orvo_get_* codec functions and handles byte runs itself.
 * Cursor and remaining count belong to the caller, so several readers made over the same pair, as
 * the QR-code decoders make them, continue where each other stopped.
 */
#include "KynSDK/extern/OrvoSDK/Services/OrvoServiceReader.h"

#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlvWire.h"
#include "KynSDK/extern/OrvoSDK/Util/OrvoByteCodec.h"
#include "KynSDK/extern/OrvoSDK/Util/OrvoText.h"

bool OrvoServiceReader::u8(uint8_t& value) {
  return orvo_get_u8(cursor_, &value, left_) == 0;
}
bool OrvoServiceReader::u16(uint16_t& value) {
  return orvo_get_u16(cursor_, &value, left_) == 0;
}
bool OrvoServiceReader::u32(uint32_t& value) {
  return orvo_get_u32(cursor_, &value, left_) == 0;
}
bool OrvoServiceReader::u64(uint64_t& value) {
  return orvo_get_u64(cursor_, &value, left_) == 0;
}

bool OrvoServiceReader::bytes(platform::Data& value, int32_t count) {
  // A negative count fails instead of moving backwards, and with 3 bytes left a count of 4 fails
  // with cursor and count untouched.
  if (count < 0 || *left_ < count) return false;
  value.assign(*cursor_, *cursor_ + count);
  *cursor_ += count;
  *left_ -= count;
  return true;
}

bool OrvoServiceReader::skip(int32_t count) {
  if (count < 0 || *left_ < count) return false;
  *cursor_ += count;
  *left_ -= count;
  return true;
}

bool OrvoServiceReader::text(std::optional<std::string>& value, int32_t count) {
  platform::Data raw;
  if (!bytes(raw, count)) return false;
  std::string s(raw.begin(), raw.end());
  if (orvoIsValidUtf8(s)) {
    value = std::move(s);
  } else {
    value.reset();
  }
  return true;
}

// High half first: 0x0000000100000002 appends 00 00 00 01 00 00 00 02.
void orvoServiceAppendU64(platform::Data& out, uint64_t value) {
  orvoAppendU32(out, static_cast<uint32_t>(value >> 32));
  orvoAppendU32(out, static_cast<uint32_t>(value));
}
