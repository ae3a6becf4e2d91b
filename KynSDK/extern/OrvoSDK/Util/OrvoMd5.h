#pragma once
// MD5 (RFC 1321) of the login SDK. Note the order: output first.

#include <cstdint>

void orvo_md5(uint8_t* out, const uint8_t* data, int32_t length);
