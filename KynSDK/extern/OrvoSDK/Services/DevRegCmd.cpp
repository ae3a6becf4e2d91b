/*
 * Builds and reads the push registration frame shared by the three commands. Subclasses encode a
 * body and hand it to appendPacket, which writes STX, head, body and ETX. decode checks a reply
 * frame and keeps its head and GUID.
 */
#include "KynSDK/extern/OrvoSDK/Services/DevRegCmd.h"

#include "KynSDK/extern/OrvoSDK/Log/OrvoLog.h"
#include "KynSDK/extern/OrvoSDK/Services/OrvoServiceReader.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlvWire.h"

// The fields add up to 2+2+2+4+1+4+4+8+16+8 = 51 bytes, which is kHeadLength.
int32_t DevRegCmd::encodePushPkgHead(platform::Data& buffer) const {
  if (guid().size() > kGuidLength) {
    ORVO_LOG(2, "DevReg guid of {} bytes does not fit", guid().size());
    return -1;
  }
  orvoAppendU16(buffer, head_.wPkgLen);
  orvoAppendU16(buffer, head_.wVer);
  orvoAppendU16(buffer, head_.wCmd);
  orvoAppendU32(buffer, head_.dwSeq);
  orvoAppendU8(buffer, head_.cResult);
  orvoAppendU32(buffer, head_.dwAppid);
  orvoAppendU32(buffer, head_.dwSubAppid);
  orvoServiceAppendU64(buffer, head_.ddwUin);
  orvoAppendBytes(buffer, guid());
  // A 10-byte GUID is followed by 6 zero bytes, which keeps the head at 51 bytes.
  orvoAppendZeros(buffer, kGuidLength - guid().size());
  orvoServiceAppendU64(buffer, head_.ddwResv);
  return 0;
}

int32_t DevRegCmd::decodePushPkgHead(const uint8_t** cursor, int32_t* left) {
  OrvoServiceReader r(cursor, left);
  PushPkgHead h;
  platform::Data readGuid;
  // Read into a local head so that a short buffer leaves head_ and the GUID untouched.
  if (!r.u16(h.wPkgLen) || !r.u16(h.wVer) || !r.u16(h.wCmd) || !r.u32(h.dwSeq) || !r.u8(h.cResult) ||
      !r.u32(h.dwAppid) || !r.u32(h.dwSubAppid) || !r.u64(h.ddwUin) || !r.bytes(readGuid, kGuidLength) ||
      !r.u64(h.ddwResv)) {
    return -1;
  }
  head_ = h;
  setGuid(std::move(readGuid));
  return 0;
}

int32_t DevRegCmd::appendPacket(platform::Data& buffer, const platform::Data& body) {
  // STX and ETX are counted, so an offline request with its 2-byte body is 1 + 51 + 2 + 1 = 55
  // bytes.
  const size_t total = 1 + kHeadLength + body.size() + 1;
  if (total > 0xFFFF || guid().size() > kGuidLength) {
    ORVO_LOG(2, "DevReg request does not fit: {} bytes, guid {} bytes", total, guid().size());
    return -1;
  }
  SetPkgLen(static_cast<uint16_t>(total));
  buffer.reserve(buffer.size() + total);
  orvoAppendU8(buffer, cStx());
  // The GUID was checked above, so the head cannot be refused here and nothing is appended until
  // every check has passed.
  encodePushPkgHead(buffer);
  orvoAppendBytes(buffer, body);
  orvoAppendU8(buffer, cEtx());
  // Guarded so the field dump is only produced when level 4 is logged.
  if (OrvoLog::wants(4)) {
    ORVO_LOG(4, "cStx = {}", cStx());
    ORVO_LOG(4, "cEtx = {}", cEtx());
    ORVO_LOG(4, "stPushPkgHead.wPkgLen = {}", head_.wPkgLen);
    ORVO_LOG(4, "stPushPkgHead.wVer = {}", head_.wVer);
    ORVO_LOG(4, "stPushPkgHead.wCmd = {}", head_.wCmd);
    ORVO_LOG(4, "stPushPkgHead.dwSeq = {}", head_.dwSeq);
    ORVO_LOG(4, "stPushPkgHead.cResult = {}", head_.cResult);
    ORVO_LOG(4, "stPushPkgHead.dwAppid = {}", head_.dwAppid);
    ORVO_LOG(4, "stPushPkgHead.dwSubAppid = {}", head_.dwSubAppid);
    ORVO_LOG(4, "stPushPkgHead.ddwUin = {}", head_.ddwUin);
    ORVO_LOG(4, "stPushPkgHead.ddwResv = {}", head_.ddwResv);
    ORVO_LOG(4, "DevReg request, {} bytes", total);
  }
  return 0;
}

int32_t DevRegCmd::decode(const uint8_t** cursor, int32_t* left) {
  OrvoServiceReader r(cursor, left);
  // Taken before the STX is skipped, so it is the whole reply's size; a bodyless reply must be 53
  // bytes.
  const int32_t length = *left;
  if (!r.skip(1)) return -1;
  if (decodePushPkgHead(cursor, left) != 0) return -1;
  if (static_cast<int32_t>(PkgLen()) != length) {
    ORVO_LOG(2, "wPkgLen({}) != PkgLen({})", length, PkgLen());
    return -1;
  }
  if (PkgCmd() != wCmd()) {
    ORVO_LOG(2, "wCmd({}) != PkgCmd({})", wCmd(), PkgCmd());
    return -1;
  }
  // A server refusal still decodes as 0; the caller reads PkgResult.
  if (PkgResult() != 0) ORVO_LOG(2, "cResult = {}", PkgResult());
  return r.skip(1) ? 0 : -1;
}
