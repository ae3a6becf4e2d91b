/*
 * Writes a u16 tip type followed by the title, content and other-info texts through
 * orvoAppendText16, and reads them back in the same order. decode sets the properties only after
 * all four fields were read.
 */
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv_0x149.h"

#include "KynSDK/extern/OrvoSDK/Log/OrvoLog.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlvValueReader.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlvWire.h"

void OrvoTlv_0x149::encodeValue(platform::Data& out) {
  orvoAppendU16(out, wTipsType());
  orvoAppendText16(out, sTipsTitle());
  orvoAppendText16(out, sTipsContent());
  orvoAppendText16(out, sOtherInfo());
}

int32_t OrvoTlv_0x149::decode(const uint8_t** cursor, int32_t* left) {
  OrvoTlvValueReader r;
  if (!r.begin(cursor, left)) return -1;
  uint16_t type = 0;
  std::string title, content, other;
  if (!r.u16(type) || !r.text16(title) || !r.text16(content) || !r.text16(other)) return -1;
  setWTipsType(type);
  setSTipsTitle(std::move(title));
  setSTipsContent(std::move(content));
  setSOtherInfo(std::move(other));
  r.finish(cursor);
  return 0;
}
