/*
 * Writes and reads the 0x122 challenge as four byte strings, G, N, Y and S, through
 * orvoAppendBytes16 and bytes16, followed by a two-byte field written as 0.
 */
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv_0x122.h"

#include "KynSDK/extern/OrvoSDK/Log/OrvoLog.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlvValueReader.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlvWire.h"

void OrvoTlv_0x122::encodeValue(platform::Data& out) {
  orvoAppendBytes16(out, G());
  orvoAppendBytes16(out, N());
  orvoAppendBytes16(out, Y());
  orvoAppendBytes16(out, S());
  orvoAppendU16(out, 0);
}

int32_t OrvoTlv_0x122::decode(const uint8_t** cursor, int32_t* left) {
  OrvoTlvValueReader r;
  if (!r.begin(cursor, left)) return -1;
  platform::Data g, n, y, s;
  // skip16 consumes that trailing field without keeping it; any failed read returns -1 and leaves
  // the properties unchanged.
  if (!r.bytes16(g) || !r.bytes16(n) || !r.bytes16(y) || !r.bytes16(s) || !r.skip16()) return -1;
  setG(std::move(g));
  setN(std::move(n));
  setY(std::move(y));
  setS(std::move(s));
  r.finish(cursor);
  return 0;
}
