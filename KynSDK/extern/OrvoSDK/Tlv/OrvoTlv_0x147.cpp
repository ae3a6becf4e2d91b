/*
 * Writes and reads the 0x147 value: a u32 app id, then the version text and then the signature
 * text, each preceded by its u16 byte count. decode sets no property until every field has been
 * read, so a short value leaves the object as it was.
 */
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv_0x147.h"

#include <algorithm>

#include "KynSDK/extern/OrvoSDK/Log/OrvoLog.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlvValueReader.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlvWire.h"

void OrvoTlv_0x147::encodeValue(platform::Data& out) {
  constexpr size_t kMaxText = 32;
  // Stores the cut length back into the property as a side effect. A 40-byte version gives length
  // 32, and only its first 32 bytes are written.
  setWAppVerLen(static_cast<uint16_t>(std::min(sAppVer().size(), kMaxText)));
  setWAppSigLen(static_cast<uint16_t>(std::min(sAppSig().size(), kMaxText)));
  orvoAppendU32(out, dwAppVerID());
  orvoAppendU16(out, wAppVerLen());
  orvoAppendBytes(out, {reinterpret_cast<const uint8_t*>(sAppVer().data()), wAppVerLen()});
  orvoAppendU16(out, wAppSigLen());
  orvoAppendBytes(out, {reinterpret_cast<const uint8_t*>(sAppSig().data()), wAppSigLen()});
  ORVO_LOG(4, "dwAppVerID = {}", dwAppVerID());
}

int32_t OrvoTlv_0x147::decode(const uint8_t** cursor, int32_t* left) {
  OrvoTlvValueReader r;
  if (!r.begin(cursor, left)) return -1;
  uint32_t appId = 0;
  uint16_t verLength = 0, sigLength = 0;
  std::string version, signature;
  if (!r.u32(appId) || !r.u16(verLength) || !r.text(version, verLength) || !r.u16(sigLength) ||
      !r.text(signature, sigLength)) {
    return -1;
  }
  setDwAppVerID(appId);
  setWAppVerLen(verLength);
  setSAppVer(std::move(version));
  setWAppSigLen(sigLength);
  setSAppSig(std::move(signature));
  r.finish(cursor);
  return 0;
}
