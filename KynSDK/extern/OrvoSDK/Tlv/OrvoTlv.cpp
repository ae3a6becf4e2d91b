/*
 * Builds the wire frame of one TLV and the base decode that skips a value. encode() appends the
 * tag. For kinds with a value it reserves two length bytes, lets encodeValue() append the value,
 * then patches the length in, high byte first.
 */
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv.h"

#include <fmt/format.h>

#include "KynSDK/extern/OrvoSDK/Log/OrvoLog.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlvValueReader.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlvWire.h"

std::shared_ptr<OrvoTlv> OrvoTlv::initWithTag(uint16_t tag) {
  return std::make_shared<OrvoTlv>(tag);
}

int32_t OrvoTlv::encode(platform::Data& out) {
  const size_t start = out.size();
  orvoAppendU16(out, wTlvT_);
  ORVO_LOG(4, "******************* encode tlv 0x{:x} ********************", wTlvT_);
  if (!hasValue()) return 0;
  const size_t lengthAt = out.size();
  orvoAppendU16(out, 0);
  encodeValue(out);
  // Only the value counts: a tag at offset 10 puts the placeholder at 12, and a 22-byte value ends
  // at 36, giving 36 - 12 - 2 = 22.
  const size_t length = out.size() - lengthAt - 2;
  if (length > 0xFFFF) {
    // Cutting back to start drops the tag too, so out is exactly as it was before the call.
    out.resize(start);
    ORVO_LOG(2, "tlv 0x{:x} value of {} bytes does not fit its length field", wTlvT_, length);
    return -1;
  }
  out[lengthAt] = static_cast<uint8_t>(length >> 8);
  out[lengthAt + 1] = static_cast<uint8_t>(length);
  return 0;
}

int32_t OrvoTlv::decode(const uint8_t** cursor, int32_t* left) {
  OrvoTlvValueReader reader;
  if (!reader.begin(cursor, left)) return -1;
  reader.finish(cursor);
  return 0;
}

std::string OrvoTlv::tagString(uint16_t tag) {
  return fmt::format("0x{:x}", tag);
}

std::string OrvoTlv::getTlvTagString() const {
  std::string text = tagString(wTlvT_);
  ORVO_LOG(4, "Tlv T is {}", text);
  return text;
}

std::shared_ptr<OrvoTlv> OrvoTlv::copy() const {
  return copyAs<OrvoTlv>();
}
