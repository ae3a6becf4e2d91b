/*
 * Writes the seven ping fields in declaration order as fixed-width integers and logs each at level
 * 4. decode reads the same sequence into locals, sets the properties only once every read has
 * succeeded, and returns -1 otherwise.
 */
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv_0x18.h"

#include "KynSDK/extern/OrvoSDK/Log/OrvoLog.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlvValueReader.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlvWire.h"

void OrvoTlv_0x18::encodeValue(platform::Data& out) {
  orvoAppendU16(out, wPingVer());
  orvoAppendU32(out, dwSSOVer());
  orvoAppendU32(out, dwAppID());
  orvoAppendU32(out, dwAppClientVer());
  orvoAppendU32(out, dwUin());
  orvoAppendU16(out, wRedirectCount());
  orvoAppendU16(out, wResvLen());
  ORVO_LOG(4, "wPingVer = {}", wPingVer());
  ORVO_LOG(4, "dwSSOVer = {}", dwSSOVer());
  ORVO_LOG(4, "dwAppID = {}", dwAppID());
  ORVO_LOG(4, "dwAppClientVer = {}", dwAppClientVer());
  ORVO_LOG(4, "dwUin = {}", dwUin());
  ORVO_LOG(4, "wRedirectCount = {}", wRedirectCount());
  ORVO_LOG(4, "wResvLen = {}", wResvLen());
}

int32_t OrvoTlv_0x18::decode(const uint8_t** cursor, int32_t* left) {
  OrvoTlvValueReader r;
  if (!r.begin(cursor, left)) return -1;
  uint16_t version = 0, redirects = 0, reserved = 0;
  uint32_t sso = 0, appId = 0, clientVer = 0, uin = 0;
  // wResvLen is read as a plain u16 and no reserved bytes are read after it, matching encodeValue,
  // which writes none; the value ends right after this field.
  if (!r.u16(version) || !r.u32(sso) || !r.u32(appId) || !r.u32(clientVer) || !r.u32(uin) || !r.u16(redirects) ||
      !r.u16(reserved)) {
    return -1;
  }
  setWPingVer(version);
  setDwSSOVer(sso);
  setDwAppID(appId);
  setDwAppClientVer(clientVer);
  setDwUin(uin);
  setWRedirectCount(redirects);
  setWResvLen(reserved);
  r.finish(cursor);
  return 0;
}
