/*
 * Builds and reads the verify (0x13) packet. The constructor sets the command, platform 2 and
 * ticket type 8, and addReqTlv collects the reply tags wanted. encode sizes the whole frame before
 * writing it through the base's beginPacket and appendCommonBody. decode reads the common reply
 * and, when a body follows, the time, the application name and the replied TLVs into a map keyed
 * by tag.
 */
#include "KynSDK/extern/OrvoSDK/Services/QRCodeCmd_0x3.h"

#include "KynSDK/extern/OrvoSDK/Log/OrvoLog.h"
#include "KynSDK/extern/OrvoSDK/Services/OrvoServiceReader.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlvWire.h"

QRCodeCmd_0x3::QRCodeCmd_0x3() {
  setWCmd(kCmd);
  setCPlatForm(2);
  setCLoginSigType(8);
}

bool QRCodeCmd_0x3::addReqTlv(uint16_t tag) {
  // The cap keeps the tag count well inside the u16 that wTlvNum writes; a 65th tag is refused, so
  // callers must check the result.
  if (awTlvFieled_.size() >= kMaxReqTlv) return false;
  awTlvFieled_.push_back(tag);
  return true;
}

int32_t QRCodeCmd_0x3::encode(platform::Data& buffer) {
  const auto common = commonBodyLength();
  if (!common) return -1;
  // STX, heads, the common fields, GUID, platform, version, ticket type, tag list, ETX.
  const size_t total =
      1 + kDBHeadLength + kCldHeadLength + *common + guid().size() + 1 + 2 + 1 + 2 + 2 * awTlvFieled_.size() + 1;
  // total is handed to beginPacket before anything is written, so every field appended below must
  // be counted in it.
  if (!beginPacket(buffer, total)) return -1;
  appendCommonBody(buffer);
  orvoAppendBytes(buffer, guid());
  orvoAppendU8(buffer, cPlatForm());
  orvoAppendU16(buffer, wAppVersion());
  orvoAppendU8(buffer, cLoginSigType());
  orvoAppendU16(buffer, wTlvNum());
  for (uint16_t tag : awTlvFieled_) orvoAppendU16(buffer, tag);
  orvoAppendU8(buffer, cEtx());
  ORVO_LOG(4, "QRCode verify request, {} bytes", total);
  return 0;
}

int32_t QRCodeCmd_0x3::decode(const uint8_t** cursor, int32_t* left) {
  bool body = false;
  if (decodeCommon(cursor, left, body) != 0) return -1;
  if (body) {
    if (decodeStTimeAndAppName(cursor, left) != 0) return -1;
    OrvoServiceReader r(cursor, left);
    uint16_t count = 0;
    if (!r.u16(count)) return -1;
    ORVO_LOG(3, "wRspTlvNum {}", count);
    for (uint16_t i = 0; i < count; ++i) {
      uint16_t tag = 0;
      uint16_t n = 0;
      platform::Data value;
      if (!r.u16(tag) || !r.u16(n) || !r.bytes(value, n)) return -1;
      // A repeated tag keeps the last value read; a short read of the tag, length or bytes fails
      // the whole decode.
      rspTlvDataDic_[tag] = std::move(value);
    }
  }
  return decodeEnd(cursor, left);
}
