/*
 * Sets the register command's defaults and encodes its body for the base's framing.
 */
#include "KynSDK/extern/OrvoSDK/Services/DevRegCmd_0x1.h"

#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlvWire.h"

DevRegCmd_0x1::DevRegCmd_0x1() {
  setWCmd(kCmd);
  SetPkgCmd(kCmd);
  setWDevType(2);
  setDwSSOVer(3);
}

int32_t DevRegCmd_0x1::encode(platform::Data& buffer) {
  // Each text and the token must fit a u16 length; with empty texts and a 32-byte token the body
  // is 17 + 32 = 49 bytes.
  if (iosVer().size() > 0xFFFF || token().size() > 0xFFFF || identifyStr().size() > 0xFFFF) return -1;
  platform::Data body;
  orvoAppendU16(body, wDevType());
  orvoAppendText16(body, iosVer());
  orvoAppendU32(body, dwSSOVer());
  orvoAppendU16(body, wNetType());
  orvoAppendU16(body, wCertVer());
  orvoAppendBytes16(body, token());
  orvoAppendU8(body, cClearFlag());
  orvoAppendText16(body, identifyStr());
  return appendPacket(buffer, body);
}
