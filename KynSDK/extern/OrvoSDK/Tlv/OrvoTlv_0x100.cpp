/*
 * Encodes TLV 0x100's value as a u16 followed by five u32 fields, and decodes them in the same
 * order, so encodeValue and decode must change together.
 */
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv_0x100.h"

#include "KynSDK/extern/OrvoSDK/Log/OrvoLog.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlvValueReader.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlvWire.h"

void OrvoTlv_0x100::encodeValue(platform::Data& out) {
  orvoAppendU16(out, wDBBufVer());
  orvoAppendU32(out, dwSSOVer());
  orvoAppendU32(out, dwAppID());
  orvoAppendU32(out, dwSubAppID());
  orvoAppendU32(out, dwAppClientVer());
  orvoAppendU32(out, dwGetSig());
  ORVO_LOG(4, "wDBBufVer = {}", wDBBufVer());
  ORVO_LOG(4, "dwSSOVer = {}", dwSSOVer());
  ORVO_LOG(4, "dwAppID = {}", dwAppID());
  ORVO_LOG(4, "dwSubAppID = {}", dwSubAppID());
  ORVO_LOG(4, "dwAppClientVer = {}", dwAppClientVer());
  ORVO_LOG(4, "dwGetSig = {}", dwGetSig());
}

int32_t OrvoTlv_0x100::decode(const uint8_t** cursor, int32_t* left) {
  OrvoTlvValueReader r;
  if (!r.begin(cursor, left)) return -1;
  uint16_t version = 0;
  uint32_t sso = 0, appId = 0, subAppId = 0, clientVer = 0, getSig = 0;
  // All six fields land in locals first, so a short value returns -1 and leaves the object
  // unchanged.
  if (!r.u16(version) || !r.u32(sso) || !r.u32(appId) || !r.u32(subAppId) || !r.u32(clientVer) || !r.u32(getSig)) {
    return -1;
  }
  setWDBBufVer(version);
  setDwSSOVer(sso);
  setDwAppID(appId);
  setDwSubAppID(subAppId);
  setDwAppClientVer(clientVer);
  setDwGetSig(getSig);
  // Bytes past the six fields are skipped rather than rejected.
  r.finish(cursor);
  return 0;
}
