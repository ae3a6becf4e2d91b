/*
 * Writes and reads the 0x132 value: accessToken as a byte string, a four-byte expiry, then openId
 * as a byte string.
 */
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv_0x132.h"

#include "KynSDK/extern/OrvoSDK/Log/OrvoLog.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlvValueReader.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlvWire.h"

void OrvoTlv_0x132::encodeValue(platform::Data& out) {
  orvoAppendBytes16(out, accessToken());
  orvoAppendU32(out, dwExpireTime());
  orvoAppendBytes16(out, openId());
}

int32_t OrvoTlv_0x132::decode(const uint8_t** cursor, int32_t* left) {
  OrvoTlvValueReader r;
  if (!r.begin(cursor, left)) return -1;
  platform::Data token, id;
  uint32_t expire = 0;
  // A failure returns -1 and leaves all three properties unchanged.
  if (!r.bytes16(token) || !r.u32(expire) || !r.bytes16(id)) return -1;
  setAccessToken(std::move(token));
  setDwExpireTime(expire);
  setOpenId(std::move(id));
  // Logs only the open id's length, not its bytes.
  ORVO_LOG(4, "openid len={}", openId().size());
  r.finish(cursor);
  return 0;
}
