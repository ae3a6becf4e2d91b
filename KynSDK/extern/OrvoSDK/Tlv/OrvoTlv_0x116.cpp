/*
 * Writes and reads TLV 0x116: a u8 version, two u32 words, a u8 count and then that many u32 app
 * ids. With 3 ids the value is 1+4+4+1+12 = 22 bytes.
 */
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv_0x116.h"

#include "KynSDK/extern/OrvoSDK/Log/OrvoLog.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlvValueReader.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlvWire.h"

void OrvoTlv_0x116::encodeValue(platform::Data& out) {
  // The count is at most 10, because the setter caps it and decode rejects anything larger, so the
  // loop stays inside the array.
  const uint8_t count = cAppidNum();
  orvoAppendU8(out, cVer());
  orvoAppendU32(out, dwMiscBitmap());
  orvoAppendU32(out, dwGetAppSig());
  orvoAppendU8(out, count);
  ORVO_LOG(4, "cVer = {}", cVer());
  ORVO_LOG(4, "dwMiscBitmap = {}", dwMiscBitmap());
  ORVO_LOG(4, "dwGetAppSig = {}", dwGetAppSig());
  ORVO_LOG(4, "cAppidNum = {}", count);
  for (uint8_t i = 0; i < count; ++i) {
    orvoAppendU32(out, adwAppidList_[i]);
    ORVO_LOG(4, "adwAppidList[{}] = {}", i, adwAppidList_[i]);
  }
}

int32_t OrvoTlv_0x116::decode(const uint8_t** cursor, int32_t* left) {
  OrvoTlvValueReader r;
  if (!r.begin(cursor, left)) return -1;
  uint8_t version = 0, count = 0;
  uint32_t misc = 0, getAppSig = 0;
  // Unlike the setter, decode rejects a count above 10 instead of capping it.
  if (!r.u8(version) || !r.u32(misc) || !r.u32(getAppSig) || !r.u8(count) || count > kMaxAppids) return -1;
  std::array<uint32_t, kMaxAppids> ids{};
  for (uint8_t i = 0; i < count; ++i) {
    if (!r.u32(ids[i])) return -1;
  }
  setCVer(version);
  setDwMiscBitmap(misc);
  setDwGetAppSig(getAppSig);
  // Ids past the count become 0, because the local array starts zeroed.
  adwAppidList_ = ids;
  cAppidNum_ = count;
  r.finish(cursor);
  return 0;
}
