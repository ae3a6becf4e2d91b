/*
 * Writes and reads TLV 0x107's four picture fields as u16, u8, u16, u8, in the same order both
 * ways.
 */
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv_0x107.h"

#include "KynSDK/extern/OrvoSDK/Log/OrvoLog.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlvValueReader.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlvWire.h"

void OrvoTlv_0x107::encodeValue(platform::Data& out) {
  orvoAppendU16(out, wPicType());
  orvoAppendU8(out, cCapType());
  orvoAppendU16(out, wPicSize());
  orvoAppendU8(out, cPicRetType());
  ORVO_LOG(4, "wPicType = {}", wPicType());
  ORVO_LOG(4, "cCapType = {}", cCapType());
  ORVO_LOG(4, "wPicSize = {}", wPicSize());
  ORVO_LOG(4, "cPicRetType = {}", cPicRetType());
}

int32_t OrvoTlv_0x107::decode(const uint8_t** cursor, int32_t* left) {
  OrvoTlvValueReader r;
  if (!r.begin(cursor, left)) return -1;
  uint16_t type = 0, size = 0;
  uint8_t capType = 0, retType = 0;
  // The first short field ends the read before any setter runs, so a failed decode keeps the
  // previous values. Extra bytes are skipped by finish().
  if (!r.u16(type) || !r.u8(capType) || !r.u16(size) || !r.u8(retType)) return -1;
  setWPicType(type);
  setCCapType(capType);
  setWPicSize(size);
  setCPicRetType(retType);
  r.finish(cursor);
  return 0;
}
