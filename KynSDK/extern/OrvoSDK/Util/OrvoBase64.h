#pragma once
// Base64 of the login SDK: the standard encoder, and the decoder of the key text a login QR code
// carries (an alphabet of its own: '*' is 62, '-' is 63, a blank counts as '*', '_' pads).

#include <cstdint>

// Standard Base64 with "=" padding. On entry *capacity is the room at `destination`; it must be at
// least 4 x ceil(length / 3) + 1 (terminator included), else *capacity becomes 0 and nothing is
// written. Otherwise writes the text and a zero byte, and sets *capacity to the text length.
void orvo_base64_encode(const uint8_t* source, int32_t length, char* destination, int32_t* capacity);

// Decodes at most `length` bytes of `source` (stopping at a zero byte). *capacity must be at least
// length + 1. On success returns 0, writes the bytes and a zero byte, and sets *capacity to the
// number of decoded bytes. Returns -1 for too small a destination or a misplaced pad; bytes outside
// the alphabet are skipped.
int32_t base64_decode_url(const char* source, int32_t length, uint8_t* destination, int32_t* capacity);
