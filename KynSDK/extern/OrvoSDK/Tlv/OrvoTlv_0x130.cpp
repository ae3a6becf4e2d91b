/*
 * Writes and reads the 0x130 value: version, time, client IP, client port, then a reserved-length
 * count followed by that many zero bytes.
 */
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv_0x130.h"

#include "KynSDK/extern/OrvoSDK/Log/OrvoLog.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlvValueReader.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlvWire.h"

void OrvoTlv_0x130::encodeValue(platform::Data& out) {
  orvoAppendU16(out, wDataVer());
  orvoAppendU32(out, dwTime());
  orvoAppendU32(out, dwClientIP());
  orvoAppendU16(out, wClientPort());
  // With wResvLen 3, the count 3 goes out followed by three zero bytes.
  orvoAppendU16(out, wResvLen());
  orvoAppendZeros(out, wResvLen());
}

int32_t OrvoTlv_0x130::decode(const uint8_t** cursor, int32_t* left) {
  OrvoTlvValueReader r;
  if (!r.begin(cursor, left)) return -1;
  uint16_t version = 0, port = 0, reserved = 0;
  uint32_t time = 0, ip = 0;
  // The reserved bytes are skipped, not stored; only their count is kept in wResvLen.
  if (!r.u16(version) || !r.u32(time) || !r.u32(ip) || !r.u16(port) || !r.u16(reserved) || !r.skip(reserved)) {
    return -1;
  }
  setWDataVer(version);
  setDwTime(time);
  setDwClientIP(ip);
  setWClientPort(port);
  setWResvLen(reserved);
  r.finish(cursor);
  return 0;
}
