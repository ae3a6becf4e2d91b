/*
 * Encodes the offline request, whose body is only the 2-byte offline type.
 */
#include "KynSDK/extern/OrvoSDK/Services/DevRegCmd_0x2.h"

#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlvWire.h"

DevRegCmd_0x2::DevRegCmd_0x2() {
  setWCmd(kCmd);
  SetPkgCmd(kCmd);
  setWOffLineType(1);
}

int32_t DevRegCmd_0x2::encode(platform::Data& buffer) {
  platform::Data body;
  orvoAppendU16(body, wOffLineType());
  return appendPacket(buffer, body);
}
