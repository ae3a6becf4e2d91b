/*
 * Writes and reads the 0x129 value: a four-byte timeout, a four-byte hold time, then the phone
 * number as a text16 field.
 */
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv_0x129.h"

#include "KynSDK/extern/OrvoSDK/Log/OrvoLog.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlvValueReader.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlvWire.h"

void OrvoTlv_0x129::encodeValue(platform::Data& out) {
  orvoAppendU32(out, dwTimeout());
  orvoAppendU32(out, dwHoldTime());
  orvoAppendText16(out, phoneNo());
}

int32_t OrvoTlv_0x129::decode(const uint8_t** cursor, int32_t* left) {
  OrvoTlvValueReader r;
  if (!r.begin(cursor, left)) return -1;
  uint32_t timeout = 0, holdTime = 0;
  std::string phone;
  // Any failed read returns -1 before the setters run, so the earlier values survive; the log line
  // runs only on success.
  if (!r.u32(timeout) || !r.u32(holdTime) || !r.text16(phone)) return -1;
  setDwTimeout(timeout);
  setDwHoldTime(holdTime);
  setPhoneNo(std::move(phone));
  ORVO_LOG(4, "holdtime {}, timeout {}", dwHoldTime(), dwTimeout());
  r.finish(cursor);
  return 0;
}
