/*
 * Writes the picture-code answer as a u16 version, a u16 count with that many leading bytes of the
 * code, and the key through orvoAppendBytes16. decode reads the same three fields and sets them
 * only when all reads succeed.
 */
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv_0x2.h"

#include <algorithm>

#include "KynSDK/extern/OrvoSDK/Log/OrvoLog.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlvValueReader.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlvWire.h"
#include "KynSDK/extern/OrvoSDK/Util/OrvoText.h"

void OrvoTlv_0x2::encodeValue(platform::Data& out) {
  // The code's length counts its characters; that many leading UTF-8 bytes follow.
  size_t characters = std::min(orvoUtf16Length(sCode()), sCode().size());
  orvoAppendU16(out, wPicSigVer());
  // For an all-ASCII code such as "ab12", both counts are 4, so the count field is 4 and four
  // bytes follow.
  orvoAppendU16(out, static_cast<uint16_t>(characters));
  orvoAppendBytes(out, {reinterpret_cast<const uint8_t*>(sCode().data()), characters});
  orvoAppendBytes16(out, acEncryptKey());
  ORVO_LOG(4, "wPicSigVer = {}", wPicSigVer());
  ORVO_LOG(4, "input code : {} characters", characters);
}

int32_t OrvoTlv_0x2::decode(const uint8_t** cursor, int32_t* left) {
  OrvoTlvValueReader r;
  if (!r.begin(cursor, left)) return -1;
  uint16_t version = 0;
  std::string code;
  platform::Data key;
  if (!r.u16(version) || !r.text16(code) || !r.bytes16(key)) return -1;
  setWPicSigVer(version);
  setSCode(std::move(code));
  setAcEncryptKey(std::move(key));
  r.finish(cursor);
  return 0;
}
