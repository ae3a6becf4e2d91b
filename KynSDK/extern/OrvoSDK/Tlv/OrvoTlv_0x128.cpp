/*
 * Writes and reads the 0x128 value: a two-byte version, three one-byte flags, a four-byte field,
 * the device type, the GUID, and a trailing two-byte field written as 0.
 */
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv_0x128.h"

#include "KynSDK/extern/OrvoSDK/Log/OrvoLog.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlvValueReader.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlvWire.h"

void OrvoTlv_0x128::encodeValue(platform::Data& out) {
  orvoAppendU16(out, wVer());
  orvoAppendU8(out, cNewInstall());
  orvoAppendU8(out, cReadGuid());
  orvoAppendU8(out, cGuidChg());
  // Always written as 0, even after decode has stored a non-zero value in dwFlag.
  orvoAppendU32(out, 0);
  orvoAppendText16(out, deviceType());
  orvoAppendBytes16(out, guid());
  orvoAppendU16(out, 0);
  // Logs the GUID's size and its full hex form at level 4.
  ORVO_LOG(4, "GUID ver {}, newInstall {}, cReadGuid {}, cGuidChg {}, deviceType {}, guid {} {}", wVer(), cNewInstall(),
           cReadGuid(), cGuidChg(), deviceType(), guid().size(), platform::hexString(guid()));
}

int32_t OrvoTlv_0x128::decode(const uint8_t** cursor, int32_t* left) {
  OrvoTlvValueReader r;
  if (!r.begin(cursor, left)) return -1;
  uint16_t version = 0;
  uint8_t newInstall = 0, readGuid = 0, guidChanged = 0;
  uint32_t flag = 0;
  std::string type;
  platform::Data id;
  // Every field, including the trailing skip16, must read before any setter runs.
  if (!r.u16(version) || !r.u8(newInstall) || !r.u8(readGuid) || !r.u8(guidChanged) || !r.u32(flag) ||
      !r.text16(type) || !r.bytes16(id) || !r.skip16()) {
    return -1;
  }
  setWVer(version);
  setCNewInstall(newInstall);
  setCReadGuid(readGuid);
  setCGuidChg(guidChanged);
  setDwFlag(flag);
  setDeviceType(std::move(type));
  setGuid(std::move(id));
  r.finish(cursor);
  return 0;
}
