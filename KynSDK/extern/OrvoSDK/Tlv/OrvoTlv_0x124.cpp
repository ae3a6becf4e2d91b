/*
 * Writes and reads the 0x124 value: OS name and version, a two-byte net info, then net detail and
 * address as text16 fields, ending with a two-byte field written as 0.
 */
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv_0x124.h"

#include "KynSDK/extern/OrvoSDK/Log/OrvoLog.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlvValueReader.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlvWire.h"

void OrvoTlv_0x124::encodeValue(platform::Data& out) {
  orvoAppendText16(out, sOs());
  orvoAppendText16(out, sOsVer());
  orvoAppendU16(out, wNetInfo());
  orvoAppendText16(out, sNetDetail());
  orvoAppendText16(out, sAddr());
  orvoAppendU16(out, 0);
}

int32_t OrvoTlv_0x124::decode(const uint8_t** cursor, int32_t* left) {
  OrvoTlvValueReader r;
  if (!r.begin(cursor, left)) return -1;
  std::string os, osVer, detail, addr;
  uint16_t net = 0;
  // The final skip16 must also succeed, so a value missing its trailing field fails with -1 and
  // leaves every property as it was.
  if (!r.text16(os) || !r.text16(osVer) || !r.u16(net) || !r.text16(detail) || !r.text16(addr) || !r.skip16()) {
    return -1;
  }
  setSOs(std::move(os));
  setSOsVer(std::move(osVer));
  setWNetInfo(net);
  setSNetDetail(std::move(detail));
  setSAddr(std::move(addr));
  r.finish(cursor);
  return 0;
}
