/*
 * Builds and reads the framing shared by the QR-code verify and confirm packets; the command
 * classes add their own bodies. Encoding runs beginPacket, which writes STX and both heads with
 * wPkgLen set to a total worked out beforehand with commonBodyLength, then appendCommonBody and
 * the command's fields. Decoding runs decodeCommon, which checks length, command and uin against
 * the request held in this same object, then the command's body, using decodeStTimeAndAppName
 * where it applies, then decodeEnd. Each step makes its own reader over the caller's cursor and
 * count, so each continues where the last stopped.
 */
#include "KynSDK/extern/OrvoSDK/Services/QRCodeCmd.h"

#include "KynSDK/extern/OrvoSDK/Log/OrvoLog.h"
#include "KynSDK/extern/OrvoSDK/Services/OrvoServiceReader.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlvWire.h"

// Written in the header's field order: 2+2+2+4+2+4+2+4+2+1+1+2 gives the 28 bytes of
// kDBHeadLength.
int32_t QRCodeCmd::encodeQRCodeDBPkgHead(platform::Data& buffer) const {
  const DBPkgHead& h = stDBPkgHead_;
  orvoAppendU16(buffer, h.wPkgLen);
  orvoAppendU16(buffer, h.wCommand);
  orvoAppendU16(buffer, h.wServerId);
  orvoAppendU32(buffer, h.dwClientIP);
  orvoAppendU16(buffer, h.wClientPort);
  orvoAppendU32(buffer, h.dwConnIP);
  orvoAppendU16(buffer, h.wConnPort);
  orvoAppendU32(buffer, h.dwIfaceIP);
  orvoAppendU16(buffer, h.wIfacePort);
  orvoAppendU8(buffer, h.cProcessSeq);
  orvoAppendU8(buffer, h.cDbID);
  orvoAppendU16(buffer, h.wPad);
  return 0;
}

// 2+4+8 gives the 14 bytes of kCldHeadLength.
int32_t QRCodeCmd::encodeQRCodeCldPkgHead(platform::Data& buffer) const {
  orvoAppendU16(buffer, stCldPkgHead_.wVersion);
  orvoAppendU32(buffer, stCldPkgHead_.dwSeq);
  orvoServiceAppendU64(buffer, stCldPkgHead_.ddwUin);
  return 0;
}

// Overwrites the request's head with the reply's, which is why decodeCommon checks the command
// against wCmd and the uin against ddwUin rather than against head fields.
int32_t QRCodeCmd::decodeQRCodeDBPkgHead(const uint8_t** cursor, int32_t* left) {
  OrvoServiceReader r(cursor, left);
  DBPkgHead& h = stDBPkgHead_;
  if (!r.u16(h.wPkgLen) || !r.u16(h.wCommand) || !r.u16(h.wServerId) || !r.u32(h.dwClientIP) || !r.u16(h.wClientPort) ||
      !r.u32(h.dwConnIP) || !r.u16(h.wConnPort) || !r.u32(h.dwIfaceIP) || !r.u16(h.wIfacePort) ||
      !r.u8(h.cProcessSeq) || !r.u8(h.cDbID) || !r.u16(h.wPad)) {
    return -1;
  }
  return 0;
}

int32_t QRCodeCmd::decodeQRCodeCldPkgHead(const uint8_t** cursor, int32_t* left) {
  OrvoServiceReader r(cursor, left);
  if (!r.u16(stCldPkgHead_.wVersion) || !r.u32(stCldPkgHead_.dwSeq) || !r.u64(stCldPkgHead_.ddwUin)) return -1;
  return 0;
}

bool QRCodeCmd::beginPacket(platform::Data& buffer, size_t total) {
  // Refused before anything is written, so the buffer stays unchanged.
  if (total > 0xFFFF) {
    ORVO_LOG(2, "QRCode request too long: {} bytes", total);
    return false;
  }
  SetPkgLen(static_cast<uint16_t>(total));
  buffer.reserve(buffer.size() + total);
  orvoAppendU8(buffer, cStx());
  encodeQRCodeDBPkgHead(buffer);
  encodeQRCodeCldPkgHead(buffer);
  logHeads();
  return true;
}

void QRCodeCmd::logHeads() const {
  // Skips formatting all seventeen lines when level 4 is not logged.
  if (!OrvoLog::wants(4)) return;
  const DBPkgHead& h = stDBPkgHead_;
  ORVO_LOG(4, "cStx = {}", cStx());
  ORVO_LOG(4, "cEtx = {}", cEtx());
  ORVO_LOG(4, "stDBPkgHead.wPkgLen = {}", h.wPkgLen);
  ORVO_LOG(4, "stDBPkgHead.wCommand = {}", h.wCommand);
  ORVO_LOG(4, "stDBPkgHead.wServerId = {}", h.wServerId);
  ORVO_LOG(4, "stDBPkgHead.dwClientIP = {}", h.dwClientIP);
  ORVO_LOG(4, "stDBPkgHead.wClientPort = {}", h.wClientPort);
  ORVO_LOG(4, "stDBPkgHead.dwConnIP = {}", h.dwConnIP);
  ORVO_LOG(4, "stDBPkgHead.wConnPort = {}", h.wConnPort);
  ORVO_LOG(4, "stDBPkgHead.dwIfaceIP = {}", h.dwIfaceIP);
  ORVO_LOG(4, "stDBPkgHead.wIfacePort = {}", h.wIfacePort);
  ORVO_LOG(4, "stDBPkgHead.cProcessSeq = {}", h.cProcessSeq);
  ORVO_LOG(4, "stDBPkgHead.cDbID = {}", h.cDbID);
  ORVO_LOG(4, "stDBPkgHead.wPad = {}", h.wPad);
  ORVO_LOG(4, "stCldPkgHead.wVersion = {}", stCldPkgHead_.wVersion);
  ORVO_LOG(4, "stCldPkgHead.dwSeq = {}", stCldPkgHead_.dwSeq);
  ORVO_LOG(4, "stCldPkgHead.ddwUin = {}", stCldPkgHead_.ddwUin);
}

void QRCodeCmd::appendBlock16(platform::Data& out, platform::ByteView bytes) {
  orvoAppendU16(out, static_cast<uint16_t>(bytes.size()));
  orvoAppendBytes(out, bytes);
}

// The total is 2 + reserved + 4 appid + 8 uin + 2 + key + 2 + ticket: no reserved text, a 16-byte
// key and a 32-byte ticket give 2+0+4+8+2+16+2+32 = 66.
std::optional<size_t> QRCodeCmd::commonBodyLength() const {
  const size_t r = reserved() ? reserved()->size() : 0;
  if (r > 0xFFFF || qrCodeSig().size() > 0xFFFF || clientSt().size() > 0xFFFF) {
    ORVO_LOG(2, "QRCode request field too long: reserved {}, key {}, ticket {}", r, qrCodeSig().size(),
             clientSt().size());
    return std::nullopt;
  }
  return 2 + r + 4 + 8 + 2 + qrCodeSig().size() + 2 + clientSt().size();
}

void QRCodeCmd::appendCommonBody(platform::Data& out) const {
  // An absent reserved text goes out as a zero-length block.
  const std::string text = reserved().value_or(std::string());
  appendBlock16(out, platform::ByteView(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
  orvoAppendU32(out, dwAppid());
  orvoServiceAppendU64(out, ddwUin());
  appendBlock16(out, qrCodeSig());
  appendBlock16(out, clientSt());
}

int32_t QRCodeCmd::decodeCommon(const uint8_t** cursor, int32_t* left, bool& bodyFollows) {
  bodyFollows = false;
  OrvoServiceReader r(cursor, left);
  // Taken before anything is read, so it is the whole reply, start byte included.
  const int32_t length = *left;
  // The start byte is skipped without checking its value.
  if (!r.skip(1)) return -1;
  if (decodeQRCodeDBPkgHead(cursor, left) != 0) return -1;
  // wPkgLen must equal the bytes handed in: a 60-byte buffer needs wPkgLen 60, so trailing bytes
  // fail the check.
  if (static_cast<int32_t>(PkgLen()) != length) {
    ORVO_LOG(2, "wPkgLen({}) != PkgLen({})", length, PkgLen());
    return -1;
  }
  if (PkgCmd() != wCmd()) {
    ORVO_LOG(2, "wCmd({}) != PkgCmd({})", wCmd(), PkgCmd());
    return -1;
  }
  uint16_t reservedLength = 0;
  uint64_t uin = 0;
  uint8_t result = 0;
  // The reserved text is skipped unread.
  if (decodeQRCodeCldPkgHead(cursor, left) != 0 || !r.u16(reservedLength) || !r.skip(reservedLength) || !r.u64(uin)) {
    return -1;
  }
  if (uin != ddwUin()) {
    ORVO_LOG(2, "rspUin({}) != reqUin({})", uin, ddwUin());
    return -1;
  }
  if (!r.u8(result)) return -1;
  setCResult(result);
  // A non-zero result still answers 0 with bodyFollows false; the message is absent when its bytes
  // are not UTF-8, and the end byte is left unread.
  if (result != 0) {
    uint16_t n = 0;
    std::optional<std::string> message;
    if (!r.u16(n) || !r.text(message, n)) return -1;
    ORVO_LOG(3, "wLen = {}, errMsg {}", n, message.value_or("(null)"));
    setErrMsg(std::move(message));
    return 0;
  }
  bodyFollows = true;
  return 0;
}

int32_t QRCodeCmd::decodeStTimeAndAppName(const uint8_t** cursor, int32_t* left) {
  OrvoServiceReader r(cursor, left);
  uint32_t stTime = 0;
  uint16_t n = 0;
  std::optional<std::string> name;
  if (!r.u32(stTime)) return -1;
  // dwStTime stays set even when the name read below fails.
  setDwStTime(stTime);
  if (!r.u16(n) || !r.text(name, n)) return -1;
  ORVO_LOG(3, "wLen = {}, appName {}", n, name.value_or("(null)"));
  setAppName(std::move(name));
  return 0;
}

int32_t QRCodeCmd::decodeEnd(const uint8_t** cursor, int32_t* left) {
  // The end byte is consumed without checking its value.
  OrvoServiceReader r(cursor, left);
  return r.skip(1) ? 0 : -1;
}
