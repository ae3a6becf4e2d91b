/*
 * Reads and writes unsigned integers most significant byte first at a moving cursor. Each call
 * checks an optional remaining-bytes counter before touching memory and lowers it afterwards. A
 * sequence of calls sharing one cursor and counter therefore walks a buffer field by field.
 */
#include "KynSDK/extern/OrvoSDK/Util/OrvoByteCodec.h"

#include <cstring>

namespace {

// Checks the remaining counter for `need` bytes; true when the operation may go ahead.
bool haveRoom(const int32_t* left, int32_t need) {
  // A null counter means the caller tracks the bounds itself, so every fixed-width call goes
  // ahead.
  return left == nullptr || *left >= need;
}

void consume(int32_t* left, int32_t used) {
  if (left) *left -= used;
}

// This caps a single orvo_put_bytes copy when no counter is passed. It is not lowered from one
// call to the next.
constexpr int32_t kUncountedPutLimit = 5000;

}  // namespace

int32_t orvo_get_u8(const uint8_t** cursor, uint8_t* out, int32_t* left) {
  if (!cursor || !*cursor || !out || !haveRoom(left, 1)) return -1;
  *out = (*cursor)[0];
  *cursor += 1;
  consume(left, 1);
  return 0;
}

int32_t orvo_get_u16(const uint8_t** cursor, uint16_t* out, int32_t* left) {
  if (!cursor || !*cursor || !out || !haveRoom(left, 2)) return -1;
  // The bytes 0x12 0x34 read as 0x1234.
  const uint8_t* p = *cursor;
  *out = static_cast<uint16_t>((p[0] << 8) | p[1]);
  *cursor += 2;
  consume(left, 2);
  return 0;
}

int32_t orvo_get_u32(const uint8_t** cursor, uint32_t* out, int32_t* left) {
  if (!cursor || !*cursor || !out || !haveRoom(left, 4)) return -1;
  const uint8_t* p = *cursor;
  *out = (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
  *cursor += 4;
  consume(left, 4);
  return 0;
}

int32_t orvo_get_u64(const uint8_t** cursor, uint64_t* out, int32_t* left) {
  if (!cursor || !*cursor || !out) return -1;
  // Null arguments give -1 and too little room gives -2, whereas the narrower readers give -1 for
  // both.
  if (!haveRoom(left, 8)) return -2;
  const uint8_t* p = *cursor;
  uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v = (v << 8) | p[i];
  *out = v;
  *cursor += 8;
  consume(left, 8);
  return 0;
}

int32_t orvo_put_u8(uint8_t** cursor, uint8_t value, int32_t* left) {
  if (!cursor || !*cursor || !haveRoom(left, 1)) return -1;
  (*cursor)[0] = value;
  *cursor += 1;
  consume(left, 1);
  return 0;
}

int32_t orvo_put_u16(uint8_t** cursor, uint16_t value, int32_t* left) {
  if (!cursor || !*cursor || !haveRoom(left, 2)) return -1;
  uint8_t* p = *cursor;
  p[0] = static_cast<uint8_t>(value >> 8);
  p[1] = static_cast<uint8_t>(value);
  *cursor += 2;
  consume(left, 2);
  return 0;
}

int32_t orvo_put_u32(uint8_t** cursor, uint32_t value, int32_t* left) {
  if (!cursor || !*cursor || !haveRoom(left, 4)) return -1;
  uint8_t* p = *cursor;
  p[0] = static_cast<uint8_t>(value >> 24);
  p[1] = static_cast<uint8_t>(value >> 16);
  p[2] = static_cast<uint8_t>(value >> 8);
  p[3] = static_cast<uint8_t>(value);
  *cursor += 4;
  consume(left, 4);
  return 0;
}

int32_t orvo_put_u64(uint8_t** cursor, uint64_t value, int32_t* left) {
  if (!cursor || !*cursor) return -1;
  if (!haveRoom(left, 8)) return -2;
  uint8_t* p = *cursor;
  // The buffer is filled from the last byte back, taking the low byte each time, so
  // 0x0102030405060708 lands as 01 02 ... 08.
  for (int i = 7; i >= 0; --i) {
    p[i] = static_cast<uint8_t>(value);
    value >>= 8;
  }
  *cursor += 8;
  consume(left, 8);
  return 0;
}

int32_t orvo_put_bytes(uint8_t** cursor, const uint8_t* source, int32_t length, int32_t* left) {
  // Every failure here returns -2, a null cursor included.
  if (!cursor || !*cursor || length < 0) return -2;
  int32_t room = left ? *left : kUncountedPutLimit;
  if (room < length) return -2;
  // A zero length moves nothing and accepts a null source.
  if (length > 0) {
    if (!source) return -2;
    std::memcpy(*cursor, source, static_cast<size_t>(length));
  }
  *cursor += length;
  consume(left, length);
  return 0;
}

uint64_t orvo_swap_u64(uint64_t value) {
  // This GCC/Clang builtin reverses the bytes whatever the host order, so it is its own inverse.
  return __builtin_bswap64(value);
}
