/*
 * Carries a u32 bitmap and a signed byte. The byte goes out through a cast to uint8_t and comes
 * back through i8, so a cNet of -1 travels as 0xFF and decodes as -1.
 */
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv_0x150.h"

#include "KynSDK/extern/OrvoSDK/Log/OrvoLog.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlvValueReader.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlvWire.h"

void OrvoTlv_0x150::encodeValue(platform::Data& out) {
  orvoAppendU32(out, dwBitmap());
  orvoAppendU8(out, static_cast<uint8_t>(cNet()));
}

int32_t OrvoTlv_0x150::decode(const uint8_t** cursor, int32_t* left) {
  OrvoTlvValueReader r;
  if (!r.begin(cursor, left)) return -1;
  uint32_t bitmap = 0;
  int8_t net = 0;
  if (!r.u32(bitmap) || !r.i8(net)) return -1;
  setDwBitmap(bitmap);
  setCNet(net);
  r.finish(cursor);
  return 0;
}
