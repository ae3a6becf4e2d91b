/*
 * Writes the error version and the error code as two u16 values followed by the error text, and
 * reads them back in that order.
 */
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv_0xa.h"

#include "KynSDK/extern/OrvoSDK/Log/OrvoLog.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlvValueReader.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlvWire.h"

void OrvoTlv_0xa::encodeValue(platform::Data& out) {
  orvoAppendU16(out, wErrorVer());
  orvoAppendU16(out, wErrorCode());
  orvoAppendText16(out, sErrorInfo());
}

int32_t OrvoTlv_0xa::decode(const uint8_t** cursor, int32_t* left) {
  OrvoTlvValueReader r;
  if (!r.begin(cursor, left)) return -1;
  uint16_t version = 0, code = 0;
  std::string info;
  if (!r.u16(version) || !r.u16(code) || !r.text16(info)) return -1;
  setWErrorVer(version);
  setWErrorCode(code);
  setSErrorInfo(std::move(info));
  // Logs the decoded text and its byte length at level 4, after the properties are set.
  ORVO_LOG(4, "sErrorInfo len={} {}", sErrorInfo().size(), sErrorInfo());
  r.finish(cursor);
  return 0;
}
