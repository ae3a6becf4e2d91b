/*
 * Writes and reads the 0x123 answer in the same order both ways: byte strings G, N, Y and X, a
 * four-byte dwCalTime, then a two-byte field written as 0.
 */
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv_0x123.h"

#include "KynSDK/extern/OrvoSDK/Log/OrvoLog.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlvValueReader.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlvWire.h"

void OrvoTlv_0x123::encodeValue(platform::Data& out) {
  orvoAppendBytes16(out, G());
  orvoAppendBytes16(out, N());
  orvoAppendBytes16(out, Y());
  orvoAppendBytes16(out, X());
  orvoAppendU32(out, dwCalTime());
  orvoAppendU16(out, 0);
}

int32_t OrvoTlv_0x123::decode(const uint8_t** cursor, int32_t* left) {
  OrvoTlvValueReader r;
  if (!r.begin(cursor, left)) return -1;
  platform::Data g, n, y, x;
  uint32_t time = 0;
  // skip16 consumes the trailing field; the setters run only after every read succeeds.
  if (!r.bytes16(g) || !r.bytes16(n) || !r.bytes16(y) || !r.bytes16(x) || !r.u32(time) || !r.skip16()) return -1;
  setG(std::move(g));
  setN(std::move(n));
  setY(std::move(y));
  setX(std::move(x));
  setDwCalTime(time);
  r.finish(cursor);
  return 0;
}
