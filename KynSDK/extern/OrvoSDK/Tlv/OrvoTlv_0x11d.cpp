/*
 * Writes and reads the 0x11d value: a four-byte app id, a key of exactly kSigKeyLength bytes, then
 * the ticket through orvoAppendBytes16 and bytes16.
 */
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv_0x11d.h"

#include "KynSDK/extern/OrvoSDK/Log/OrvoLog.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlvValueReader.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlvWire.h"

void OrvoTlv_0x11d::encodeValue(platform::Data& out) {
  // Only a local copy is resized, so the stored acSigKey keeps its length while the written key
  // always matches the fixed-length read in decode.
  platform::Data key = acSigKey();
  key.resize(kSigKeyLength, 0);
  orvoAppendU32(out, dwAppid());
  orvoAppendBytes(out, key);
  orvoAppendBytes16(out, acSig());
}

int32_t OrvoTlv_0x11d::decode(const uint8_t** cursor, int32_t* left) {
  OrvoTlvValueReader r;
  if (!r.begin(cursor, left)) return -1;
  uint32_t appid = 0;
  platform::Data key, sig;
  if (!r.u32(appid) || !r.fixed(key, kSigKeyLength) || !r.bytes16(sig)) return -1;
  setDwAppid(appid);
  setAcSigKey(std::move(key));
  setAcSig(std::move(sig));
  r.finish(cursor);
  return 0;
}
