/*
 * Writes and reads the 0x142 value: a two-byte version, then sIdentifier as a text16 field,
 * logging the identifier and its size on each encode.
 */
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv_0x142.h"

#include "KynSDK/extern/OrvoSDK/Log/OrvoLog.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlvValueReader.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlvWire.h"

void OrvoTlv_0x142::encodeValue(platform::Data& out) {
  orvoAppendU16(out, wIDVer());
  orvoAppendText16(out, sIdentifier());
  ORVO_LOG(4, "input sIdentifier : {}   {}", sIdentifier(), sIdentifier().size());
}

int32_t OrvoTlv_0x142::decode(const uint8_t** cursor, int32_t* left) {
  OrvoTlvValueReader r;
  if (!r.begin(cursor, left)) return -1;
  uint16_t version = 0;
  std::string identifier;
  // A failed read returns -1 and leaves both properties as they were.
  if (!r.u16(version) || !r.text16(identifier)) return -1;
  setWIDVer(version);
  setSIdentifier(std::move(identifier));
  r.finish(cursor);
  return 0;
}
