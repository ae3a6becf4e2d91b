/*
 * Builds and reads the confirm (0x14) packet. Callers fill the request TLV map through setTlv or
 * setTlvDic. encode checks that the count and each length fit their 16-bit fields, sizes the
 * frame, and writes the common body, ticket type 8 and the TLVs in ascending tag order. decode
 * reads the common reply and, when a body is present, the time and application name.
 */
#include "KynSDK/extern/OrvoSDK/Services/QRCodeCmd_0x4.h"

#include "KynSDK/extern/OrvoSDK/Log/OrvoLog.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlvWire.h"

QRCodeCmd_0x4::QRCodeCmd_0x4() {
  setWCmd(kCmd);
  setCLoginSigType(8);
}

void QRCodeCmd_0x4::setTlv(uint16_t tag, const std::optional<platform::Data>& data) {
  if (!data) return;
  reqTlvDataDic_[tag] = *data;
}

void QRCodeCmd_0x4::setTlvDic(const std::optional<std::map<uint16_t, platform::Data>>& tlvs) {
  if (!tlvs) return;
  reqTlvDataDic_ = *tlvs;
}

int32_t QRCodeCmd_0x4::encode(platform::Data& buffer) {
  const auto common = commonBodyLength();
  if (!common) return -1;
  // The TLV count goes out as a u16, so more than 65535 entries are refused rather than wrapped.
  if (reqTlvDataDic_.size() > 0xFFFF) return -1;
  size_t tlvBytes = 0;
  for (const auto& [tag, value] : reqTlvDataDic_) {
    if (value.size() > 0xFFFF) {
      ORVO_LOG(2, "QRCode confirm TLV 0x{:x} too long: {} bytes", tag, value.size());
      return -1;
    }
    // Each TLV costs a 2-byte tag, a 2-byte length and its bytes: a 10-byte value adds 14.
    tlvBytes += 4 + value.size();
  }
  // STX, heads, the common fields, ticket type, TLV count and TLVs, ETX.
  const size_t total = 1 + kDBHeadLength + kCldHeadLength + *common + 1 + 2 + tlvBytes + 1;
  if (!beginPacket(buffer, total)) return -1;
  appendCommonBody(buffer);
  orvoAppendU8(buffer, cLoginSigType());
  orvoAppendU16(buffer, static_cast<uint16_t>(reqTlvDataDic_.size()));
  for (const auto& [tag, value] : reqTlvDataDic_) {
    orvoAppendU16(buffer, tag);
    appendBlock16(buffer, value);
  }
  orvoAppendU8(buffer, cEtx());
  ORVO_LOG(4, "QRCode confirm request, {} bytes", total);
  return 0;
}

int32_t QRCodeCmd_0x4::decode(const uint8_t** cursor, int32_t* left) {
  bool body = false;
  if (decodeCommon(cursor, left, body) != 0) return -1;
  // Without a body the reply goes straight to decodeEnd.
  if (body && decodeStTimeAndAppName(cursor, left) != 0) return -1;
  return decodeEnd(cursor, left);
}
