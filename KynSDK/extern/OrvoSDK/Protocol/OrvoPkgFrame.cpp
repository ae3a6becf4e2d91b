/*
 * Builds and checks the login frame. requestFrame wraps an already enciphered body in the start
 * byte, the total length, the client head, the clear request key and the end byte. The reply side
 * is split to match the two socket reads. readReplyHead checks the first 16 bytes and gives the
 * frame length that sizes the second read. openReplyBody takes that second read, checks the end
 * byte and deciphers the body under the same key the request carried. The two length helpers let a
 * reader set its length cap from the decipher buffer it will use.
 */
#include "KynSDK/extern/OrvoSDK/Protocol/OrvoPkgFrame.h"

#include <algorithm>

#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlvWire.h"
#include "KynSDK/extern/OrvoSDK/Util/LumoCrypt.h"
#include "KynSDK/extern/OrvoSDK/Util/OrvoByteCodec.h"

namespace {
// The reason text is optional: a caller that passes no string gets only the empty result.
void setWhy(std::string* why, const char* text) {
  if (why) *why = text;
}
}  // namespace

int32_t OrvoPkgFrame::cipherLength(int32_t plainLength) {
  return LumoEncryptLength(plainLength);
}

size_t OrvoPkgFrame::maxReplyLengthForCapacity(int32_t capacity) {
  const int32_t cipher = LumoEncryptLength(capacity);
  // A capacity the cipher cannot size (a negative answer) falls back to the u16 ceiling. Otherwise
  // the cap is the cipher length plus the 17 framing bytes; e.g. a cipher length c gives c + 17.
  return cipher < 0 ? kMaxFrameLength : static_cast<size_t>(cipher) + kMinReplyLength;
}

std::optional<platform::Data> OrvoPkgFrame::requestFrame(const OrvoPkgHead& head, platform::ByteView key,
                                                         platform::ByteView cipherBody) {
  // The key travels in clear between head and body, so it must be exactly 16 bytes for the reader
  // to find the body at a fixed offset.
  if (key.size() != kKeyLength) return std::nullopt;
  const size_t total = cipherBody.size() + kRequestOverhead;
  // The total includes the 45 framing bytes. Above 0xFFFF it could not be written into the u16
  // length, so no frame is made.
  if (total > kMaxFrameLength) return std::nullopt;
  platform::Data frame;
  // At least 1000 bytes are reserved, so small frames grow without reallocating.
  frame.reserve(std::max(kFrameBufferCapacity, total));
  orvoAppendU8(frame, kStx);
  orvoAppendU16(frame, static_cast<uint16_t>(total));
  head.encode(frame);
  orvoAppendBytes(frame, key);
  orvoAppendBytes(frame, cipherBody);
  orvoAppendU8(frame, kEtx);
  return frame;
}

std::optional<uint16_t> OrvoPkgFrame::readReplyHead(platform::ByteView first, OrvoPkgHead& head, size_t maxLength,
                                                    std::string* why) {
  // Exactly 16 bytes, the size the caller asked for. Any other size means the read does not line
  // up with the start of a frame.
  if (first.size() != kReplyHeadLength) {
    setWhy(why, "short pkg head");
    return std::nullopt;
  }
  const uint8_t* cursor = first.data();
  int32_t left = static_cast<int32_t>(first.size());
  uint8_t stx = 0;
  if (orvo_get_u8(&cursor, &stx, &left) != 0 || stx != kStx) {
    setWhy(why, "can not find STX");
    return std::nullopt;
  }
  uint16_t length = 0;
  if (orvo_get_u16(&cursor, &length, &left) != 0) {
    setWhy(why, "can not read pkg len");
    return std::nullopt;
  }
  if (head.decode(&cursor, &left) != 0) {
    setWhy(why, "can not decode pkg head");
    return std::nullopt;
  }
  // Checked only after the head decodes, so `head` is already overwritten even when the length is
  // refused. m = 17 is the least: the second read is then 1 byte, the end byte with an empty
  // cipher.
  if (length < kMinReplyLength || length > maxLength) {
    setWhy(why, "pkg len out of range");
    return std::nullopt;
  }
  return length;
}

std::optional<platform::Data> OrvoPkgFrame::openReplyBody(platform::ByteView rest, platform::ByteView key,
                                                          std::optional<int32_t> capacity, std::string* why) {
  if (rest.empty() || rest.back() != kEtx) {
    setWhy(why, "can not find ETX");
    return std::nullopt;
  }
  if (key.size() < kKeyLength) {
    setWhy(why, "Decrypt error");
    return std::nullopt;
  }
  platform::ByteView cipher = rest.first(rest.size() - 1);
  // Without a capacity, the output buffer is as large as the cipher. A negative capacity is
  // refused before anything is allocated.
  const int32_t room = capacity ? *capacity : static_cast<int32_t>(cipher.size());
  if (room < 0) {
    setWhy(why, "Decrypt error");
    return std::nullopt;
  }
  platform::Data plain(static_cast<size_t>(room));
  // In: the room in `plain`. Out: the plain bytes LumoDecrypt wrote, which then trims the buffer.
  int32_t plainLength = room;
  if (!LumoDecrypt(cipher.data(), static_cast<int32_t>(cipher.size()), key.data(), plain.data(), &plainLength)) {
    setWhy(why, "Decrypt error");
    return std::nullopt;
  }
  plain.resize(static_cast<size_t>(plainLength));
  return plain;
}
