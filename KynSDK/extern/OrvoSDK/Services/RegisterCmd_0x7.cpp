/*
 * Encodes the account-name query as type, name and appid, and reads a reply of start and notice
 * only, with no token or section.
 */
#include "KynSDK/extern/OrvoSDK/Services/RegisterCmd_0x7.h"

#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlvWire.h"

int32_t RegisterCmd_0x7::encode(platform::Data& buffer) {
  platform::Data body;
  orvoAppendU8(body, cQueryType());
  if (!appendText8(body, queryStr())) return -1;
  orvoAppendU32(body, dwAppid());
  return appendPacket(buffer, body);
}

int32_t RegisterCmd_0x7::decode(const uint8_t** cursor, int32_t* left) {
  if (decodeStart(cursor, left) != 0 || decodeNoticeInfo(cursor, left) != 0) return -1;
  return 0;
}
