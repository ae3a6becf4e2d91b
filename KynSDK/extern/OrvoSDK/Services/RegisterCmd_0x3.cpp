/*
 * Encodes step 3 by version and reads its reply. encode leaves the key it derives in key_, where
 * key() exposes it. takeTimes keeps the two times only for code 4, the value decode passes to
 * decodeSection.
 */
#include "KynSDK/extern/OrvoSDK/Services/RegisterCmd_0x3.h"

#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlvWire.h"
#include "KynSDK/extern/OrvoSDK/Util/LumoCrypt.h"

int32_t RegisterCmd_0x3::encode(platform::Data& buffer) {
  platform::Data body;
  if (!append8(body, tokenData())) return -1;
  if (wVer() == 0) {
    if (!appendText8(body, phoneNo())) return -1;
  } else if (wVer() == 1) {
    platform::Data plain;
    // Needs no check: the same token already fit through append8 into body above.
    append8(plain, tokenData());
    // An unset upSmsMsg is hashed as an empty string.
    key_ = md5Key(upSmsMsg().value_or(""));
    auto cipher = lumoEncryptData(plain, key_);
    if (!cipher || !append8(body, *cipher)) return -1;
  } else {
    // Reports success with nothing appended to buffer.
    return 0;
  }
  return appendPacket(buffer, body);
}

bool RegisterCmd_0x3::takeTimes(uint8_t code, uint16_t first, uint16_t second) {
  if (code != 4) return false;
  setWNextCheckTime(first);
  setWTotalTimeOver(second);
  return true;
}

int32_t RegisterCmd_0x3::decode(const uint8_t** cursor, int32_t* left) {
  if (decodeStart(cursor, left) != 0 || decodeSection(cursor, left, true, 4) != 0) return -1;
  if (decodeToken(cursor, left) != 0 || decodeNoticeInfo(cursor, left) != 0) return -1;
  return 0;
}
