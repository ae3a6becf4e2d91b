/*
 * Encodes the search request and decodes its reply; the head, framing and record parsing come from
 * AccountCmd.
 */
#include "KynSDK/extern/OrvoSDK/Services/AccountCmd_0x1.h"

#include "KynSDK/extern/OrvoSDK/Services/OrvoServiceReader.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlvWire.h"

// The body is 14 + 2n bytes, so three attributes give 20; a null attribute goes out as id 0.
int32_t AccountCmd_0x1::encode(platform::Data& buffer) {
  if (reqAttrArray().size() > 0xFFFF) return -1;
  platform::Data body;
  orvoServiceAppendU64(body, ddwUin());
  orvoAppendU32(body, dwAppid());
  orvoAppendU16(body, static_cast<uint16_t>(reqAttrArray().size()));
  for (const auto& attr : reqAttrArray()) orvoAppendU16(body, attr ? attr->wAttrId() : 0);
  return appendPacket(buffer, body);
}

int32_t AccountCmd_0x1::decode(const uint8_t** cursor, int32_t* left) {
  if (decodeOwnHead(cursor, left) != 0) return -1;
  // A refused search returns 0 without reading a body; the caller reads cResult.
  if (cResult() != 0) return 0;
  if (*left < 8) return -1;
  OrvoServiceReader r(cursor, left);
  uint64_t uin = 0;
  uint32_t appid = 0;
  uint8_t count = 0;
  if (!r.u64(uin) || !r.u32(appid) || !r.u8(count)) return -1;
  setDdwUin(uin);
  setDwAppid(appid);
  // Cleared only here, so a record that does not fit returns -1 and keeps the records read before
  // it.
  rspAccountArray_.clear();
  for (uint8_t i = 0; i < count; ++i) {
    auto info = decodeAccountInfo(cursor, left);
    if (!info) return -1;
    rspAccountArray_.push_back(std::move(info));
  }
  return 0;
}
