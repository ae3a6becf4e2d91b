/*
 * Builds step 2's body and reads its reply: encode appends picture type, token, characters and
 * signature and wraps them with appendPacket; decode runs the start, section, token and notice
 * readers in order and stops at the first failure.
 */
#include "KynSDK/extern/OrvoSDK/Services/RegisterCmd_0x2.h"

#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlvWire.h"

int32_t RegisterCmd_0x2::encode(platform::Data& buffer) {
  // The signature's 2-byte length cannot state more than 65535, so the size is refused before
  // anything is written to body or buffer.
  if (picSigData().size() > 0xFFFF) return -1;
  platform::Data body;
  orvoAppendU8(body, cType());
  if (!append8(body, tokenData()) || !appendText8(body, verifyCode())) return -1;
  orvoAppendBytes16(body, picSigData());
  return appendPacket(buffer, body);
}

int32_t RegisterCmd_0x2::decode(const uint8_t** cursor, int32_t* left) {
  if (decodeStart(cursor, left) != 0 || decodeSection(cursor, left, true, -1) != 0) return -1;
  if (decodeToken(cursor, left) != 0 || decodeNoticeInfo(cursor, left) != 0) return -1;
  return 0;
}
