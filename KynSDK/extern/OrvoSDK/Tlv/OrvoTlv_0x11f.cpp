/*
 * Writes and reads the 0x11f value: two four-byte numbers, priority then exchange time, followed
 * by a two-byte field that is always written as 0.
 */
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv_0x11f.h"

#include "KynSDK/extern/OrvoSDK/Log/OrvoLog.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlvValueReader.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlvWire.h"

void OrvoTlv_0x11f::encodeValue(platform::Data& out) {
  orvoAppendU32(out, dwPriority());
  orvoAppendU32(out, dwExchangeTime());
  orvoAppendU16(out, 0);
}

int32_t OrvoTlv_0x11f::decode(const uint8_t** cursor, int32_t* left) {
  OrvoTlvValueReader r;
  if (!r.begin(cursor, left)) return -1;
  uint32_t priority = 0, exchangeTime = 0;
  uint16_t unused = 0;
  // The trailing two bytes must be present for decode to succeed, but their value is discarded.
  if (!r.u32(priority) || !r.u32(exchangeTime) || !r.u16(unused)) return -1;
  setDwPriority(priority);
  setDwExchangeTime(exchangeTime);
  r.finish(cursor);
  return 0;
}
