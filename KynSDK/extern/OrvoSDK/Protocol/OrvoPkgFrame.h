#pragma once
// The login frame around OrvoPkgHead, for the login protocol engine and the transfer channel.
//
// Request (n = e + 45 bytes): 0x02 | u16 n | client head (25) | request key (16, in clear) |
//                             body enciphered under the key (e) | 0x03
// Reply   (m = e + 17 bytes): 0x02 | u16 m | server head (13) | body enciphered under the
//                             request's key (e) | 0x03
//
// A reply is taken in two reads: kReplyHeadLength bytes (start byte, length, server head), then
// exactly m - 16 more. Every length from the peer is checked before it is used: a reply that
// announces fewer than 17 bytes (no room for a body and the end byte) or more than the reader's
// cap is malformed.

#include <cstdint>
#include <optional>
#include <string>

#include "KynSDK/extern/OrvoSDK/Protocol/OrvoPkgHead.h"
#include "platform/foundation/Data.h"

class OrvoPkgFrame {
 public:
  static constexpr uint8_t kStx = 0x02;
  static constexpr uint8_t kEtx = 0x03;
  static constexpr size_t kKeyLength = 16;
  static constexpr size_t kRequestOverhead = 3 + OrvoPkgHead::kClientHeadLength + kKeyLength + 1;  // 45
  static constexpr size_t kReplyHeadLength = 3 + OrvoPkgHead::kServerHeadLength;                   // 16
  static constexpr size_t kMinReplyLength = kReplyHeadLength + 1;                                  // 17
  static constexpr size_t kMaxFrameLength = 0xFFFF;
  static constexpr size_t kFrameBufferCapacity = 1000;

  // The whole request frame around an enciphered body; none when it would not fit the u16 length.
  static std::optional<platform::Data> requestFrame(const OrvoPkgHead& head, platform::ByteView key,
                                                    platform::ByteView cipherBody);

  // The first read of a reply: checks the start byte, reads the length and the server head into
  // `head`. Answers the frame length m, or none (with the reason) when the read is not 16 bytes,
  // the start byte is wrong, the head does not decode, or m is below 17 or above maxLength.
  static std::optional<uint16_t> readReplyHead(platform::ByteView first, OrvoPkgHead& head, size_t maxLength,
                                               std::string* why = nullptr);

  // The second read (m - 16 bytes): checks the end byte and deciphers what comes before it under
  // the request's key into at most `capacity` bytes (none: sized from the input). None (with the
  // reason) when the end byte is missing or the body does not decipher.
  static std::optional<platform::Data> openReplyBody(platform::ByteView rest, platform::ByteView key,
                                                     std::optional<int32_t> capacity, std::string* why = nullptr);

  // The cipher length of a plain body of `plainLength` bytes (-1 when it cannot be had).
  static int32_t cipherLength(int32_t plainLength);
  // The largest reply whose body deciphers into `capacity` bytes.
  static size_t maxReplyLengthForCapacity(int32_t capacity);
};
