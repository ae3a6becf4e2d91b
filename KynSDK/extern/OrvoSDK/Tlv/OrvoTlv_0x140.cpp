/*
 * Writes and reads the 0x140 value: a two-byte version, the login host as a text16 field, a
 * two-byte port, then a reserved-length count and that many zero bytes.
 */
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv_0x140.h"

#include "KynSDK/extern/OrvoSDK/Log/OrvoLog.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlvValueReader.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlvWire.h"

void OrvoTlv_0x140::encodeValue(platform::Data& out) {
  orvoAppendU16(out, wDataVer());
  orvoAppendText16(out, sLoginHost());
  orvoAppendU16(out, wLoginPort());
  orvoAppendU16(out, wResvLen());
  orvoAppendZeros(out, wResvLen());
}

int32_t OrvoTlv_0x140::decode(const uint8_t** cursor, int32_t* left) {
  OrvoTlvValueReader r;
  if (!r.begin(cursor, left)) return -1;
  uint16_t version = 0, port = 0, reserved = 0;
  std::string host;
  // The reserved bytes are skipped and only their count reaches wResvLen, so re-encoding writes
  // the same number of zeros.
  if (!r.u16(version) || !r.text16(host) || !r.u16(port) || !r.u16(reserved) || !r.skip(reserved)) return -1;
  setWDataVer(version);
  setSLoginHost(std::move(host));
  setWLoginPort(port);
  setWResvLen(reserved);
  r.finish(cursor);
  return 0;
}
