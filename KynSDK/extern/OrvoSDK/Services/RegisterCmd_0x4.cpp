/*
 * Encodes step 4 as the bare token and reads the reply. decodeSection is given 5, the only code
 * takeTimes accepts, and only then are the next resend time and the total time-out stored.
 */
#include "KynSDK/extern/OrvoSDK/Services/RegisterCmd_0x4.h"

int32_t RegisterCmd_0x4::encode(platform::Data& buffer) {
  platform::Data body;
  if (!append8(body, tokenData())) return -1;
  return appendPacket(buffer, body);
}

bool RegisterCmd_0x4::takeTimes(uint8_t code, uint16_t first, uint16_t second) {
  if (code != 5) return false;
  setWNextResendTime(first);
  setWTotalTimeOver(second);
  return true;
}

int32_t RegisterCmd_0x4::decode(const uint8_t** cursor, int32_t* left) {
  if (decodeStart(cursor, left) != 0 || decodeSection(cursor, left, true, 5) != 0) return -1;
  if (decodeToken(cursor, left) != 0 || decodeNoticeInfo(cursor, left) != 0) return -1;
  return 0;
}
