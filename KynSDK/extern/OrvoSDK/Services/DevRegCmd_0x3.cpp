/*
 * Encodes the report request, whose 3-byte body holds the over flag and the message count.
 */
#include "KynSDK/extern/OrvoSDK/Services/DevRegCmd_0x3.h"

#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlvWire.h"

DevRegCmd_0x3::DevRegCmd_0x3() {
  setWCmd(kCmd);
  SetPkgCmd(kCmd);
  setCOverFlag(1);
}

int32_t DevRegCmd_0x3::encode(platform::Data& buffer) {
  platform::Data body;
  orvoAppendU8(body, cOverFlag());
  orvoAppendU16(body, wMsgCount());
  return appendPacket(buffer, body);
}
