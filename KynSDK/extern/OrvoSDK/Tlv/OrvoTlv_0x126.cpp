/*
 * Writes and reads the 0x126 value: a two-byte version, then randData through orvoAppendBytes16
 * and bytes16.
 */
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv_0x126.h"

#include "KynSDK/extern/OrvoSDK/Log/OrvoLog.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlvValueReader.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlvWire.h"

void OrvoTlv_0x126::encodeValue(platform::Data& out) {
  orvoAppendU16(out, wVer());
  orvoAppendBytes16(out, randData());
}

int32_t OrvoTlv_0x126::decode(const uint8_t** cursor, int32_t* left) {
  OrvoTlvValueReader r;
  if (!r.begin(cursor, left)) return -1;
  uint16_t version = 0;
  platform::Data data;
  // On a failed read, decode returns -1 before setting wVer or randData, so both keep their old
  // values.
  if (!r.u16(version) || !r.bytes16(data)) return -1;
  setWVer(version);
  setRandData(std::move(data));
  r.finish(cursor);
  return 0;
}
