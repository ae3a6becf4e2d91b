/*
 * Encodes and decodes TLV 0x105 as two u16-counted byte strings, the signature before the picture.
 */
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv_0x105.h"

#include "KynSDK/extern/OrvoSDK/Log/OrvoLog.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlvValueReader.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlvWire.h"

void OrvoTlv_0x105::encodeValue(platform::Data& out) {
  orvoAppendBytes16(out, acSig());
  orvoAppendBytes16(out, acPicData());
}

int32_t OrvoTlv_0x105::decode(const uint8_t** cursor, int32_t* left) {
  OrvoTlvValueReader r;
  if (!r.begin(cursor, left)) return -1;
  platform::Data sig, picture;
  // Both are read before either is stored, so a short value leaves the old ones in place.
  if (!r.bytes16(sig) || !r.bytes16(picture)) return -1;
  setAcSig(std::move(sig));
  setAcPicData(std::move(picture));
  r.finish(cursor);
  return 0;
}
