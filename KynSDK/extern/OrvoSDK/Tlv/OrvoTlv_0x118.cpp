/*
 * Writes and reads the 0x118 value: a four-byte flag, then a name behind a one-byte length,
 * decoded in the same order that encodeValue writes it.
 */
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv_0x118.h"

#include <algorithm>

#include "KynSDK/extern/OrvoSDK/Log/OrvoLog.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlvValueReader.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlvWire.h"

void OrvoTlv_0x118::encodeValue(platform::Data& out) {
  // The one-byte length can hold at most 255, so a 300-character name writes 0xFF and then only
  // its first 255 bytes.
  const size_t length = std::min<size_t>(sName().size(), 0xFF);
  orvoAppendU32(out, dwFlag());
  orvoAppendU8(out, static_cast<uint8_t>(length));
  orvoAppendBytes(out, {reinterpret_cast<const uint8_t*>(sName().data()), length});
}

int32_t OrvoTlv_0x118::decode(const uint8_t** cursor, int32_t* left) {
  OrvoTlvValueReader r;
  if (!r.begin(cursor, left)) return -1;
  uint32_t flag = 0;
  std::string name;
  if (!r.u32(flag) || !r.text8(name, true)) return -1;
  setDwFlag(flag);
  setSName(std::move(name));
  ORVO_LOG(4, "0x118 mainAccount({}) {}", sName().size(), sName());
  r.finish(cursor);
  return 0;
}
