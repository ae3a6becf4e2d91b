/*
 * Encodes the unbind request and decodes its reply, which repeats uin, appid and the account.
 */
#include "KynSDK/extern/OrvoSDK/Services/AccountCmd_0x3.h"

#include "KynSDK/extern/OrvoSDK/Services/OrvoServiceReader.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlvWire.h"

int32_t AccountCmd_0x3::encode(platform::Data& buffer) {
  // The body is 13 bytes plus the account: a 10-byte account gives 23.
  if (account().size() > 0xFF) return -1;
  platform::Data body;
  orvoServiceAppendU64(body, ddwUin());
  orvoAppendU32(body, dwAppid());
  orvoAppendU8(body, static_cast<uint8_t>(account().size()));
  orvoAppendBytes(body, platform::dataFromString(account()));
  return appendPacket(buffer, body);
}

int32_t AccountCmd_0x3::decode(const uint8_t** cursor, int32_t* left) {
  if (decodeOwnHead(cursor, left) != 0) return -1;
  // A refused unbind returns 0 without reading a body; the caller reads cResult.
  if (cResult() != 0) return 0;
  if (*left < 8) return -1;
  OrvoServiceReader r(cursor, left);
  uint64_t uin = 0;
  uint32_t appid = 0;
  uint8_t length = 0;
  platform::Data text;
  if (!r.u64(uin) || !r.u32(appid) || !r.u8(length) || !r.bytes(text, length)) return -1;
  setDdwUin(uin);
  setDwAppid(appid);
  setAccount(std::string(text.begin(), text.end()));
  return 0;
}
