/*
 * Writes and reads the 0x141 value: a two-byte version, the carrier as a text16 field, a two-byte
 * net type, and a reserved-length count.
 */
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv_0x141.h"

#include "KynSDK/extern/OrvoSDK/Log/OrvoLog.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlvValueReader.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlvWire.h"

void OrvoTlv_0x141::encodeValue(platform::Data& out) {
  // Encoding resets wResvLen to 0, so no reserved bytes follow the count and any length kept from
  // decode is overwritten.
  setWResvLen(0);
  orvoAppendU16(out, wDataVer());
  orvoAppendText16(out, sOperator());
  orvoAppendU16(out, wNetType());
  orvoAppendU16(out, wResvLen());
  ORVO_LOG(4, "wDataVer = {}", wDataVer());
  ORVO_LOG(4, "input sOperator : {}   {}", sOperator(), sOperator().size());
  ORVO_LOG(4, "wNetType = {}", wNetType());
  ORVO_LOG(4, "wResvLen = {}", wResvLen());
}

int32_t OrvoTlv_0x141::decode(const uint8_t** cursor, int32_t* left) {
  OrvoTlvValueReader r;
  if (!r.begin(cursor, left)) return -1;
  uint16_t version = 0, netType = 0, reserved = 0;
  std::string carrier;
  // Decode still accepts a non-zero count and skips that many bytes.
  if (!r.u16(version) || !r.text16(carrier) || !r.u16(netType) || !r.u16(reserved) || !r.skip(reserved)) return -1;
  setWDataVer(version);
  setSOperator(std::move(carrier));
  setWNetType(netType);
  setWResvLen(reserved);
  r.finish(cursor);
  return 0;
}
