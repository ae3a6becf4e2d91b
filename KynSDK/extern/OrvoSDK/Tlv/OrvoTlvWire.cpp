/*
 * Appends big-endian fields to a growing platform::Data for TLV encoders. Numbers grow the buffer
 * first and let the byte codec write into the new room. Byte strings go through platform::append,
 * and the 16-bit forms put a u16 count in front.
 */
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlvWire.h"

#include "KynSDK/extern/OrvoSDK/Util/OrvoByteCodec.h"

namespace {

// Room for `count` more bytes at the end of `out`; the cursor stands at its start.
uint8_t* grow(platform::Data& out, size_t count) {
  size_t at = out.size();
  out.resize(at + count);
  // Resizing may move the storage, so the pointer is taken after resize and is good only until the
  // next append.
  return out.data() + at;
}

}  // namespace

void orvoAppendU8(platform::Data& out, uint8_t value) {
  uint8_t* p = grow(out, 1);
  orvo_put_u8(&p, value);
}

void orvoAppendU16(platform::Data& out, uint16_t value) {
  uint8_t* p = grow(out, 2);
  orvo_put_u16(&p, value);
}

void orvoAppendU32(platform::Data& out, uint32_t value) {
  uint8_t* p = grow(out, 4);
  orvo_put_u32(&p, value);
}

void orvoAppendBytes(platform::Data& out, platform::ByteView bytes) {
  platform::append(out, bytes);
}

void orvoAppendBytes16(platform::Data& out, platform::ByteView bytes) {
  orvoAppendU16(out, static_cast<uint16_t>(bytes.size()));
  platform::append(out, bytes);
}

void orvoAppendText16(platform::Data& out, const std::string& text) {
  orvoAppendBytes16(out, {reinterpret_cast<const uint8_t*>(text.data()), text.size()});
}

void orvoAppendZeros(platform::Data& out, size_t count) {
  out.insert(out.end(), count, 0);
}
