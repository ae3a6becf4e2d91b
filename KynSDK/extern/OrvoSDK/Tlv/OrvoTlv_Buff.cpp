/*
 * Treats the whole value as opaque bytes: encodeValue appends acSigBuff as it is, and decode takes
 * reader.length() bytes into it. For tag 0x104 only the byte count is logged, not the contents.
 */
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv_Buff.h"

#include "KynSDK/extern/OrvoSDK/Log/OrvoLog.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlvValueReader.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlvWire.h"

namespace {
constexpr uint16_t kSessionTicketTag = 0x104;
}

void OrvoTlv_Buff::encodeValue(platform::Data& out) {
  if (wTlvT() == kSessionTicketTag) ORVO_LOG(4, "Sig session  :  {} bytes", acSigBuff().size());
  orvoAppendBytes(out, acSigBuff());
}

int32_t OrvoTlv_Buff::decode(const uint8_t** cursor, int32_t* left) {
  OrvoTlvValueReader reader;
  if (!reader.begin(cursor, left)) return -1;
  platform::Data value;
  reader.fixed(value, reader.length());
  setAcSigBuff(std::move(value));
  reader.finish(cursor);
  if (wTlvT() == kSessionTicketTag) ORVO_LOG(4, "Sig session  :  {} bytes", acSigBuff().size());
  return 0;
}
