/*
 * Encodes step 5 and reads its reply; unlike steps 2 to 4, decode reads no section between the
 * start and the token.
 */
#include "KynSDK/extern/OrvoSDK/Services/RegisterCmd_0x5.h"

#include "KynSDK/extern/OrvoSDK/Util/LumoCrypt.h"

int32_t RegisterCmd_0x5::encode(platform::Data& buffer) {
  platform::Data body;
  platform::Data plain;
  if (!append8(body, tokenData()) || !append8(plain, tokenData())) return -1;
  // key_ is kept for key(); an unset msgCode is hashed as an empty string.
  key_ = md5Key(msgCode().value_or(""));
  auto cipher = lumoEncryptData(plain, key_);
  if (!cipher || !append8(body, *cipher)) return -1;
  return appendPacket(buffer, body);
}

int32_t RegisterCmd_0x5::decode(const uint8_t** cursor, int32_t* left) {
  if (decodeStart(cursor, left) != 0) return -1;
  if (decodeToken(cursor, left) != 0 || decodeNoticeInfo(cursor, left) != 0) return -1;
  return 0;
}
