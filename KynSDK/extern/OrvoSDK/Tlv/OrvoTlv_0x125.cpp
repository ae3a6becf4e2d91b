/*
 * Writes and reads the 0x125 value as two byte strings: the open id first, then the ticket held in
 * acSigBuff from OrvoTlv_Buff.
 */
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv_0x125.h"

#include "KynSDK/extern/OrvoSDK/Log/OrvoLog.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlvValueReader.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlvWire.h"

void OrvoTlv_0x125::encodeValue(platform::Data& out) {
  orvoAppendBytes16(out, openId());
  orvoAppendBytes16(out, acSigBuff());
}

int32_t OrvoTlv_0x125::decode(const uint8_t** cursor, int32_t* left) {
  OrvoTlvValueReader r;
  if (!r.begin(cursor, left)) return -1;
  platform::Data id, ticket;
  // Both strings must read before either setter runs.
  if (!r.bytes16(id) || !r.bytes16(ticket)) return -1;
  setOpenId(std::move(id));
  setAcSigBuff(std::move(ticket));
  r.finish(cursor);
  return 0;
}
