/*
 * Holds the framing and field readers shared by the registration steps. appendPacket wraps a body
 * in STX, the head from encodeRegHead, and ETX. On replies, decodeStart reads STX, the head and
 * the reply code, and decodeSection then picks the section layout by that code. The small decoders
 * each read one length-prefixed field into a property and return -1 on a short read. Subclasses
 * call them in the order of their step's reply, and override takeTimes and takeVerifyRst to keep
 * what a section carries.
 */
#include "KynSDK/extern/OrvoSDK/Services/RegisterCmd.h"

#include "KynSDK/extern/OrvoSDK/Log/OrvoLog.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlvWire.h"
#include "KynSDK/extern/OrvoSDK/Util/OrvoMd5.h"

int32_t RegisterCmd::encodeRegHead(platform::Data& buffer, uint16_t pkgLen) {
  // The length field counts the whole frame: a 20-byte body writes 33.
  orvoAppendU16(buffer, static_cast<uint16_t>(pkgLen + kFrameLength));
  orvoAppendU16(buffer, wVer());
  orvoAppendU16(buffer, wCmd());
  // Extension length 4 and its 4 zero bytes, together with STX, the three u16 fields and ETX, make
  // the 13 framing bytes.
  orvoAppendU8(buffer, 4);
  orvoAppendZeros(buffer, 4);
  return 0;
}

int32_t RegisterCmd::appendPacket(platform::Data& buffer, const platform::Data& body) {
  // The check comes before anything is written, so a refused body leaves the buffer untouched;
  // 65522 bytes is the largest body that fits.
  if (body.size() + kFrameLength > 0xFFFF) return -1;
  orvoAppendU8(buffer, kStx);
  encodeRegHead(buffer, static_cast<uint16_t>(body.size()));
  orvoAppendBytes(buffer, body);
  orvoAppendU8(buffer, kEtx);
  ORVO_LOG(4, "Register request cmd={} ver={} length={}", wCmd(), wVer(), body.size() + kFrameLength);
  return 0;
}

bool RegisterCmd::append8(platform::Data& out, platform::ByteView bytes) {
  // Past 255 the length byte could not state the size, so nothing is written and false is
  // returned.
  if (bytes.size() > 0xFF) return false;
  orvoAppendU8(out, static_cast<uint8_t>(bytes.size()));
  orvoAppendBytes(out, bytes);
  return true;
}

bool RegisterCmd::appendText8(platform::Data& out, const std::string& text) {
  return append8(out, platform::ByteView(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

RegisterCmd::Key RegisterCmd::md5Key(const std::string& text) {
  Key key{};
  orvo_md5(key.data(), reinterpret_cast<const uint8_t*>(text.data()), static_cast<int32_t>(text.size()));
  return key;
}

int32_t RegisterCmd::decodeRegHead(const uint8_t** cursor, int32_t* left) {
  OrvoServiceReader r(cursor, left);
  uint16_t total = 0;
  if (!r.u16(total)) return -1;
  // The bytes delivered: STX and the length field before the cursor.
  const int64_t received = static_cast<int64_t>(*left) + 3;
  if (total != received) {
    ORVO_LOG(2, "Register return pkg len error, recv={}, pkghead={}", received, total);
    return -1;
  }
  uint16_t ver = 0;
  uint16_t cmd = 0;
  uint8_t extension = 0;
  // The extension is skipped by its stated length rather than assumed to be 4 bytes.
  if (!r.u16(ver) || !r.u16(cmd) || !r.u8(extension) || !r.skip(extension)) return -1;
  setWVer(ver);
  setWCmd(cmd);
  return 0;
}

int32_t RegisterCmd::decodeStart(const uint8_t** cursor, int32_t* left) {
  OrvoServiceReader r(cursor, left);
  uint8_t stx = 0;
  uint8_t code = 0;
  if (!r.u8(stx)) return -1;
  // decodeRegHead advances the same cursor and count, so the reply code read next comes right
  // after the extension.
  if (decodeRegHead(cursor, left) != 0) return -1;
  if (!r.u8(code)) return -1;
  setCReplayCode(code);
  ORVO_LOG(4, "Register reply cmd={} code={}", wCmd(), code);
  return 0;
}

bool RegisterCmd::takeTimes(uint8_t, uint16_t, uint16_t) {
  // The base keeps no code-4 or code-5 section, so such a reply fails unless a subclass overrides
  // this and returns true.
  return false;
}

int32_t RegisterCmd::decodeSection(const uint8_t** cursor, int32_t* left, bool allowSkip, int32_t extraCode) {
  OrvoServiceReader r(cursor, left);
  uint16_t sectionLength = 0;
  if (!r.u16(sectionLength)) return -1;
  // A zero section length means no section, whatever the reply code; hasSection_ records which
  // case applied.
  hasSection_ = sectionLength != 0;
  if (!hasSection_) return 0;
  switch (cReplayCode()) {
    case 0: {
      uint16_t ignored = 0;
      uint32_t verify = 0;
      // Code 0 carries a u16 that is not kept and a u32 handed to takeVerifyRst, followed by the
      // return info.
      if (!r.u16(ignored) || !r.u32(verify)) return -1;
      takeVerifyRst(verify);
      return decodeReturnInfo(cursor, left);
    }
    case 1:
      return decodePic(cursor, left);
    case 2:
      return decodeUpSms(cursor, left);
    case 3:
      return decodeUrl(cursor, left);
    case 255: {
      // Code 255 is accepted only when the caller allows it; its u16-length payload is skipped
      // unread.
      if (!allowSkip) return -1;
      uint16_t n = 0;
      if (!r.u16(n) || !r.skip(n)) return -1;
      return 0;
    }
    default:
      // For step 3 (extraCode 4), reply code 4 reads two u16 times. extraCode -1 matches no code,
      // so any other unlisted code fails.
      if (extraCode >= 0 && cReplayCode() == extraCode) {
        uint16_t first = 0;
        uint16_t second = 0;
        if (!r.u16(first) || !r.u16(second)) return -1;
        return takeTimes(cReplayCode(), first, second) ? 0 : -1;
      }
      return -1;
  }
}

int32_t RegisterCmd::decodePic(const uint8_t** cursor, int32_t* left) {
  OrvoServiceReader r(cursor, left);
  uint16_t n = 0;
  platform::Data pic;
  platform::Data sig;
  if (!r.u16(n) || !r.bytes(pic, n)) return -1;
  if (!r.u16(n) || !r.bytes(sig, n)) return -1;
  setPicData(std::move(pic));
  setPicSigData(std::move(sig));
  return 0;
}

int32_t RegisterCmd::decodeToken(const uint8_t** cursor, int32_t* left) {
  OrvoServiceReader r(cursor, left);
  uint8_t n = 0;
  platform::Data token;
  if (!r.u8(n) || !r.bytes(token, n)) return -1;
  setTokenData(std::move(token));
  return 0;
}

int32_t RegisterCmd::decodeUpSms(const uint8_t** cursor, int32_t* left) {
  OrvoServiceReader r(cursor, left);
  uint8_t n = 0;
  std::optional<std::string> number;
  std::optional<std::string> message;
  if (!r.u8(n) || !r.text(number, n)) return -1;
  if (!r.u8(n) || !r.text(message, n)) return -1;
  setUpSmsNo(std::move(number));
  setUpSmsMsg(std::move(message));
  return 0;
}

int32_t RegisterCmd::decodeUrl(const uint8_t** cursor, int32_t* left) {
  OrvoServiceReader r(cursor, left);
  uint16_t n = 0;
  std::optional<std::string> url;
  if (!r.u16(n) || !r.text(url, n)) return -1;
  setJumpUrl(std::move(url));
  return 0;
}

int32_t RegisterCmd::decodeNoticeInfo(const uint8_t** cursor, int32_t* left) {
  OrvoServiceReader r(cursor, left);
  uint16_t n = 0;
  std::optional<std::string> notice;
  if (!r.u16(n)) return -1;
  // The length is compared with the bytes left before reading, so an over-long notice fails the
  // decode.
  if (n > *left) {
    ORVO_LOG(2, "ERROR notice len = {}, left = {}", n, *left);
    return -1;
  }
  r.text(notice, n);
  setNoticeInfo(std::move(notice));
  return 0;
}

int32_t RegisterCmd::decodeReturnInfo(const uint8_t** cursor, int32_t* left) {
  OrvoServiceReader r(cursor, left);
  uint8_t n = 0;
  std::optional<std::string> info;
  if (!r.u8(n) || !r.text(info, n)) return -1;
  setReturnInfo(std::move(info));
  return 0;
}
