/*
 * Encodes the bind request, first without and then with the SMS code, and decodes its reply into
 * either the SMS timing or the bound account.
 */
#include "KynSDK/extern/OrvoSDK/Services/AccountCmd_0x2.h"

#include "KynSDK/extern/OrvoSDK/Services/OrvoServiceReader.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlvWire.h"

int32_t AccountCmd_0x2::encode(platform::Data& buffer) {
  // Without a code the length byte is 0 and no code bytes follow.
  const std::string code = verifyCode().value_or("");
  if (account().size() > 0xFF || code.size() > 0xFF || reqAttrArray().size() > 0xFFFF) return -1;
  platform::Data body;
  orvoServiceAppendU64(body, ddwUin());
  orvoAppendU32(body, dwAppid());
  orvoAppendU8(body, static_cast<uint8_t>(account().size()));
  orvoAppendBytes(body, platform::dataFromString(account()));
  orvoAppendU8(body, static_cast<uint8_t>(code.size()));
  orvoAppendBytes(body, platform::dataFromString(code));
  orvoAppendU16(body, static_cast<uint16_t>(reqAttrArray().size()));
  for (const auto& attr : reqAttrArray()) orvoAppendU16(body, attr ? attr->wAttrId() : 0);
  return appendPacket(buffer, body);
}

int32_t AccountCmd_0x2::decode(const uint8_t** cursor, int32_t* left) {
  if (decodeOwnHead(cursor, left) != 0) return -1;
  OrvoServiceReader r(cursor, left);
  // Results 0x22 and 0x23 carry only the SMS timing, so uin, appid and account stay as sent, ready
  // for the resend that carries the code.
  if (cResult() == 0x22 || cResult() == 0x23) {
    uint32_t timeout = 0;
    uint32_t next = 0;
    if (!r.u32(timeout) || !r.u32(next)) return -1;
    setDwTimeout(timeout);
    setDwNextTime(next);
    return 0;
  }
  // Any other non-zero result returns 0 with no body read.
  if (cResult() != 0) return 0;
  if (*left < 8) return -1;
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
