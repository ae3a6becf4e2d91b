#pragma once
// KynPacketHead: the head of a long-connection packet, and its byte layout (big-endian):
//
//   0  magic "kyn" NUL          14  app id (u32)
//   4  total length (u32)        18  uin (u64)
//   8  version (u8)              26  ticket length T (u16)
//   9  encryption mode (u8)      28  ticket (T bytes)
//  10  flags (u32)             28+T  uncompressed body length (u32, version >= 2)
//                              32+T  seqNo (u32, version >= 3)
//
// The body follows the head up to the total length. Reading checks every length against the bytes
// actually held and caps what a peer may ask us to allocate.

#include <cstddef>
#include <cstdint>
#include <optional>

#include "platform/foundation/Data.h"

// Encryption modes (head byte 9).
inline constexpr uint8_t kKynEncNone = 0;
inline constexpr uint8_t kKynEncB2 = 1;
// Mode 2 enciphers under a key of 16 zero bytes that every peer knows: it is wire behaviour a
// server may speak, not protection. Nothing secret may rest on it.
inline constexpr uint8_t kKynEncWellKnownZeroKey = 2;
inline constexpr uint8_t kKynEncST = 3;

// Flags (head bytes 10-13) beyond the compression bits of CHxpCompress.h.
inline constexpr uint32_t kKynFlagStreamedReply = 0x10;   // request: may stream; reply: units follow
inline constexpr uint32_t kKynFlagSessionPacking = 0x20;  // reply: the server takes packer-built requests
inline constexpr uint32_t kKynFlagSpeedTest = 0x100;
inline constexpr uint32_t kKynFlagSentByClient = 0x1000;  // ORed into every packet this client sends

inline constexpr uint8_t kKynCurrentVersion = 3;
inline constexpr size_t kKynKeyLength = 16;
// The framing limits of the connections: a packet of 8 to 1 MiB, a streamed-reply unit of 5 to
// 512 KiB (its 5 head bytes included).
inline constexpr uint32_t kKynMaxPacketLength = 0x100000;
inline constexpr uint32_t kKynMaxUnitLength = 0x80000;
// The most a peer may announce as an inflated body or unit; larger announcements are refused
// before anything is allocated.
inline constexpr uint32_t kKynMaxInflatedLength = 16 * 1024 * 1024;

// True for the modes whose key only the two ends hold (B2 and ST); 0 and 2 prove nothing.
constexpr bool kynEncIsKeyed(uint8_t enc) {
  return enc == kKynEncB2 || enc == kKynEncST;
}

class KynPacketHead {
 public:
  enum class Error {
    None,
    TooShort,        // fewer than 5 bytes (not even a magic and a length)
    BadMagic,        // not "kyn" NUL
    HeadIncomplete,  // the bytes end inside the head
    BadTotalLength,  // the total length is below the head length
    Truncated,       // the total length is beyond the bytes held
    OriginTooLarge,  // the announced uncompressed length is negative or over the cap
  };

  static constexpr uint8_t kMagic[4] = {'k', 'y', 'n', 0};
  static constexpr size_t kTicketLengthOffset = 26;
  static constexpr size_t kFixedLength = 28;

  uint32_t totalLength = 0;
  uint8_t version = kKynCurrentVersion;
  uint8_t enc = kKynEncNone;
  uint32_t flag = 0;
  uint32_t appId = 0;
  uint64_t uin = 0;
  platform::Data ticket;
  uint32_t originLength = 0;  // version >= 2
  uint32_t seqNo = 0;         // version >= 3

  // 28 + T, plus 4 from version 2 and 4 more from version 3.
  static size_t headLengthFor(uint8_t version, size_t ticketLength);
  size_t headLength() const { return headLengthFor(version, ticket.size()); }

  // Reads a head from the start of a packet. The fields read before an error stay set (version,
  // mode and flags once the first 14 bytes are there), so a caller can tell what was announced.
  Error read(platform::ByteView packet);
  static const char* errorText(Error error);

  // The head with totalLength = head length + bodyLength, followed by the body.
  platform::Data packet(platform::ByteView body);
  // Writes the head into the first headLength() bytes of a packet whose body already follows them
  // (the whole buffer is the packet; it must hold at least the head).
  void writeInto(platform::Data& packet);
};
