/*
 * Writes and reads the 0x11a profile in one fixed order: a two-byte face id, a one-byte age, a
 * one-byte gender, then the nick name behind a one-byte length.
 */
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv_0x11a.h"

#include <algorithm>

#include "KynSDK/extern/OrvoSDK/Log/OrvoLog.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlvValueReader.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlvWire.h"

void OrvoTlv_0x11a::encodeValue(platform::Data& out) {
  // The length goes out as one byte, so it is capped at 255 and a longer nick name is cut to its
  // first 255 bytes.
  const size_t length = std::min<size_t>(sNickName().size(), 0xFF);
  orvoAppendU16(out, wFaceId());
  orvoAppendU8(out, cAge());
  orvoAppendU8(out, cGender());
  orvoAppendU8(out, static_cast<uint8_t>(length));
  orvoAppendBytes(out, {reinterpret_cast<const uint8_t*>(sNickName().data()), length});
}

int32_t OrvoTlv_0x11a::decode(const uint8_t** cursor, int32_t* left) {
  OrvoTlvValueReader r;
  if (!r.begin(cursor, left)) return -1;
  uint16_t face = 0;
  uint8_t age = 0, gender = 0;
  std::string nick;
  // Reads stop at the first failure and return -1 before any setter runs, so the old profile
  // stays.
  if (!r.u16(face) || !r.u8(age) || !r.u8(gender) || !r.text8(nick)) return -1;
  setWFaceId(face);
  setCAge(age);
  setCGender(gender);
  setSNickName(std::move(nick));
  ORVO_LOG(4, "Nick {}", sNickName());
  ORVO_LOG(4, "left {}   tlv {}", r.remaining(), r.length());
  r.finish(cursor);
  return 0;
}
