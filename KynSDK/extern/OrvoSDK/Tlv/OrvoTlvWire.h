#pragma once
// Appending the fields of a TLV value to a growing buffer, big-endian, through the byte codec.

#include <cstdint>
#include <string>

#include "platform/foundation/Data.h"

void orvoAppendU8(platform::Data& out, uint8_t value);
void orvoAppendU16(platform::Data& out, uint16_t value);
void orvoAppendU32(platform::Data& out, uint32_t value);
void orvoAppendBytes(platform::Data& out, platform::ByteView bytes);
// A u16 byte count, then the bytes.
void orvoAppendBytes16(platform::Data& out, platform::ByteView bytes);
// A u16 byte count, then the UTF-8 bytes.
void orvoAppendText16(platform::Data& out, const std::string& text);
void orvoAppendZeros(platform::Data& out, size_t count);
