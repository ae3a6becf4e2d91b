/*
 * Step 1 of registration. encode builds a body of the phone number, a fixed 4, the OS, application
 * and version texts, country, language, ticket type, appid, client IP, IMEI and ICCID, then frames
 * it. decode reads the reply code, a section that allows neither code 255 nor an extra code, the
 * token and the notice.
 */
#include "KynSDK/extern/OrvoSDK/Services/RegisterCmd_0x1.h"

#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlvWire.h"

int32_t RegisterCmd_0x1::encode(platform::Data& buffer) {
  platform::Data body;
  bool ok = appendText8(body, phoneNo());
  orvoAppendU8(body, 4);
  ok = ok && appendText8(body, osVer()) && appendText8(body, appName()) && appendText8(body, appVer());
  orvoAppendU8(body, cCountry());
  orvoAppendU8(body, cLang());
  orvoAppendU8(body, cSigType());
  orvoAppendU32(body, dwAppid());
  orvoAppendU32(body, dwClientIp());
  ok = ok && appendText8(body, imei()) && appendText8(body, iccid());
  // Any text longer than 255 bytes refuses the whole request, and the partly built body is
  // discarded.
  if (!ok) return -1;
  return appendPacket(buffer, body);
}

int32_t RegisterCmd_0x1::decode(const uint8_t** cursor, int32_t* left) {
  if (decodeStart(cursor, left) != 0 || decodeSection(cursor, left, false, -1) != 0) return -1;
  if (decodeToken(cursor, left) != 0 || decodeNoticeInfo(cursor, left) != 0) return -1;
  return 0;
}
