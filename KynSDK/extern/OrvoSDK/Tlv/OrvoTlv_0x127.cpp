/*
 * Writes and reads the 0x127 value in one order: a two-byte version, the code as a text16 field,
 * then randData as a byte string.
 */
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv_0x127.h"

#include "KynSDK/extern/OrvoSDK/Log/OrvoLog.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlvValueReader.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlvWire.h"

void OrvoTlv_0x127::encodeValue(platform::Data& out) {
  orvoAppendU16(out, wVer());
  orvoAppendText16(out, msgCode());
  orvoAppendBytes16(out, randData());
}

int32_t OrvoTlv_0x127::decode(const uint8_t** cursor, int32_t* left) {
  OrvoTlvValueReader r;
  if (!r.begin(cursor, left)) return -1;
  uint16_t version = 0;
  std::string code;
  platform::Data data;
  // All three reads must succeed before any setter runs; otherwise decode returns -1.
  if (!r.u16(version) || !r.text16(code) || !r.bytes16(data)) return -1;
  setWVer(version);
  setMsgCode(std::move(code));
  setRandData(std::move(data));
  r.finish(cursor);
  return 0;
}
