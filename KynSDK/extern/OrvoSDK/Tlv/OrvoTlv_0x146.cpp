/*
 * Writes and reads the 0x146 error value in one order: version, code, title, message, info type,
 * then info, with the numbers as two bytes and the texts as text16 fields.
 */
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv_0x146.h"

#include "KynSDK/extern/OrvoSDK/Log/OrvoLog.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlvValueReader.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlvWire.h"

void OrvoTlv_0x146::encodeValue(platform::Data& out) {
  orvoAppendU16(out, wErrorVer());
  orvoAppendU16(out, wErrorCode());
  orvoAppendText16(out, sErrorTitle());
  orvoAppendText16(out, sErrorMsg());
  orvoAppendU16(out, wErrorInfoType());
  orvoAppendText16(out, sErrorInfo());
}

int32_t OrvoTlv_0x146::decode(const uint8_t** cursor, int32_t* left) {
  OrvoTlvValueReader r;
  if (!r.begin(cursor, left)) return -1;
  uint16_t version = 0, code = 0, infoType = 0;
  std::string title, message, info;
  // Any failed read returns -1 before the setters run, so a partly read error leaves all six
  // properties unchanged.
  if (!r.u16(version) || !r.u16(code) || !r.text16(title) || !r.text16(message) || !r.u16(infoType) ||
      !r.text16(info)) {
    return -1;
  }
  setWErrorVer(version);
  setWErrorCode(code);
  setSErrorTitle(std::move(title));
  setSErrorMsg(std::move(message));
  setWErrorInfoType(infoType);
  setSErrorInfo(std::move(info));
  r.finish(cursor);
  return 0;
}
