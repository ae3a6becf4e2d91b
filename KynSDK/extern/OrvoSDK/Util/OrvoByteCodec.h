#pragma once
// Big-endian reader and writer of the login SDK's wire formats.
//
// Every function works at *cursor and, on success, moves *cursor forward by the bytes handled.
// `left`, when given, is the number of bytes still available behind the cursor: a function first
// checks it, fails without touching anything when too few remain, and on success lowers it by what
// it used. Without it the fixed-width functions do no check; orvo_put_bytes then allows 5000 bytes.
//
// Results: 0 success; -1 too few bytes (8/16/32-bit) or a null cursor or output; -2 too few bytes
// for the 64-bit functions and orvo_put_bytes. On failure cursor, counter and output are unchanged.

#include <cstdint>

int32_t orvo_get_u8(const uint8_t** cursor, uint8_t* out, int32_t* left = nullptr);
int32_t orvo_get_u16(const uint8_t** cursor, uint16_t* out, int32_t* left = nullptr);
int32_t orvo_get_u32(const uint8_t** cursor, uint32_t* out, int32_t* left = nullptr);
int32_t orvo_get_u64(const uint8_t** cursor, uint64_t* out, int32_t* left = nullptr);

int32_t orvo_put_u8(uint8_t** cursor, uint8_t value, int32_t* left = nullptr);
int32_t orvo_put_u16(uint8_t** cursor, uint16_t value, int32_t* left = nullptr);
int32_t orvo_put_u32(uint8_t** cursor, uint32_t value, int32_t* left = nullptr);
int32_t orvo_put_u64(uint8_t** cursor, uint64_t value, int32_t* left = nullptr);
// Copies `length` bytes from `source`; a negative length fails with -2.
int32_t orvo_put_bytes(uint8_t** cursor, const uint8_t* source, int32_t length, int32_t* left = nullptr);

// Reverses the eight bytes of a 64-bit value (host order to network order and back).
uint64_t orvo_swap_u64(uint64_t value);
