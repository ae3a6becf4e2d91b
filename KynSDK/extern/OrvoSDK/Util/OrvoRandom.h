#pragma once
// Random bytes of the login SDK: per-request keys and numeric codes, both from the platform's
// cryptographic source.

#include <cstdint>

// Fills `length` random bytes (no terminator) and returns `buffer`.
uint8_t* orvo_random_key(uint8_t* buffer, int32_t length);
// Fills `length` characters of "1234567890" (no terminator) and returns `buffer`.
uint8_t* orvo_random_digits(uint8_t* buffer, int32_t length);
