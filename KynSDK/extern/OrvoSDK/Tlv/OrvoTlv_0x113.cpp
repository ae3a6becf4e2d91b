/*
 * Encodes TLV 0x113 as a u32 account number, a u16 name tag and a u16-counted name, and decodes
 * the same layout.
 */
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv_0x113.h"

#include "KynSDK/extern/OrvoSDK/Log/OrvoLog.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlvValueReader.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlvWire.h"

void OrvoTlv_0x113::encodeValue(platform::Data& out) {
  orvoAppendU32(out, dwUin());
  orvoAppendU16(out, wNameTag());
  orvoAppendText16(out, sName());
}

int32_t OrvoTlv_0x113::decode(const uint8_t** cursor, int32_t* left) {
  OrvoTlvValueReader r;
  if (!r.begin(cursor, left)) return -1;
  uint32_t uin = 0;
  uint16_t nameTag = 0;
  std::string name;
  // The name is read as ASCII only; bytes outside that give an empty name rather than a failure.
  if (!r.u32(uin) || !r.u16(nameTag) || !r.text16(name, true)) return -1;
  setDwUin(uin);
  setWNameTag(nameTag);
  setSName(std::move(name));
  r.finish(cursor);
  return 0;
}
