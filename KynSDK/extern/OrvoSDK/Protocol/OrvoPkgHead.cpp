/*
 * Keeps the two heads of a login frame. The client head is set at construction and through the
 * command and uin setters, and is written field by field each time a request is framed. The server
 * head is filled in place from each reply by decode. resetHead returns only the per-request fields
 * to zero between logins.
 */
#include "KynSDK/extern/OrvoSDK/Protocol/OrvoPkgHead.h"

#include "KynSDK/extern/OrvoSDK/Log/OrvoLog.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlvWire.h"
#include "KynSDK/extern/OrvoSDK/Util/OrvoByteCodec.h"

OrvoPkgHead::OrvoPkgHead(uint16_t version, uint32_t pubNo, uint32_t clientType) {
  // cExtVer keeps its struct default of 3; only version, pub number and client type come from the
  // caller.
  client_.wVersion = version;
  client_.dwPubNo = pubNo;
  client_.dwClientType = clientType;
}

// Always answers true.
bool OrvoPkgHead::resetHead() {
  client_.cCmdVer = 0;
  client_.cRetryTimes = 0;
  client_.dwInstanceID = 0;
  return true;
}

// The order of the appends is the wire order: 2+2+2+4+1+1+1+4+4+4 = 25 bytes, matching
// kClientHeadLength. Always answers 0; the log lines trace each field at level 4.
int32_t OrvoPkgHead::encode(platform::Data& out) const {
  const OrvoClientPkgHead& h = client_;
  orvoAppendU16(out, h.wVersion);
  ORVO_LOG(4, "stClientPkgHead.wVersion = {}", h.wVersion);
  orvoAppendU16(out, h.wCommand);
  ORVO_LOG(4, "stClientPkgHead.wCommand = {}", h.wCommand);
  orvoAppendU16(out, h.wSeq_num);
  ORVO_LOG(4, "stClientPkgHead.wSeq_num = {}", h.wSeq_num);
  orvoAppendU32(out, h.dwUin);
  ORVO_LOG(4, "stClientPkgHead.dwUin = {}", h.dwUin);
  orvoAppendU8(out, h.cExtVer);
  ORVO_LOG(4, "stClientPkgHead.cExtVer = {}", h.cExtVer);
  orvoAppendU8(out, h.cCmdVer);
  ORVO_LOG(4, "stClientPkgHead.cCmdVer = {}", h.cCmdVer);
  orvoAppendU8(out, h.cRetryTimes);
  ORVO_LOG(4, "stClientPkgHead.cRetryTimes = {}", h.cRetryTimes);
  orvoAppendU32(out, h.dwClientType);
  ORVO_LOG(4, "stClientPkgHead.dwClientType = {}", h.dwClientType);
  orvoAppendU32(out, h.dwPubNo);
  ORVO_LOG(4, "stClientPkgHead.dwPubNo = {}", h.dwPubNo);
  orvoAppendU32(out, h.dwInstanceID);
  ORVO_LOG(4, "stClientPkgHead.dwInstanceID = {}", h.dwInstanceID);
  return 0;
}

// Reads 2+2+2+4+2+1 = 13 bytes, matching kServerHeadLength. Each read advances *cursor and draws
// down *left, so on success the caller's cursor ends just past the head.
int32_t OrvoPkgHead::decode(const uint8_t** cursor, int32_t* left) {
  OrvoServerPkgHead& h = server_;
  if (orvo_get_u16(cursor, &h.wVersion, left) != 0) return -1;
  if (orvo_get_u16(cursor, &h.wCommand, left) != 0) return -1;
  if (orvo_get_u16(cursor, &h.wSeq_num, left) != 0) return -1;
  if (orvo_get_u32(cursor, &h.dwUin, left) != 0) return -1;
  if (orvo_get_u16(cursor, &h.wFlag, left) != 0) return -1;
  if (orvo_get_u8(cursor, &h.cRetryTimes, left) != 0) return -1;
  return 0;
}
