#pragma once
// KynPacketCodec: the body steps of a long-connection packet, shared by the client's kyn_pack /
// kyn_unpack and the devserver's long-connection server, which speaks the other direction:
// compression as the flag word asks, then the chained TEA mode under the key of the packet's
// encryption mode; and back. Keys are 16 bytes (a longer key counts with its first 16). Nothing
// here logs: the callers on either side log in their own way.

#include <cstdint>
#include <optional>

#include "platform/foundation/Data.h"

class KynPacketCodec {
 public:
  // The 16 zero bytes of encryption mode 2: a key every peer knows (no confidentiality).
  static platform::ByteView wellKnownZeroKey();

  // Compresses plain when *flag has bit 0x1 (zlib's bound sizes the output, so zlib does not run
  // out of room); when compression does not work the body goes plain and bit 0x1 is cleared from
  // *flag. Then enciphers under key unless enc is 0. Absent when enc is not 0 and key is shorter
  // than 16 bytes, or when the body would exceed 2 GiB. The result starts with `front` bytes left
  // for the caller (a packet head), so the packet is built in one buffer.
  static std::optional<platform::Data> sealBody(uint32_t* flag, uint8_t enc, platform::ByteView key,
                                                platform::ByteView plain, size_t front = 0);

  enum class Failure { None, NoKey, Decipher, Empty, Inflate };
  struct Opened {
    Failure failure = Failure::None;
    int code = 0;  // the compressor's result for Failure::Inflate
    platform::Data body;
  };
  // Deciphers body under key unless enc is 0, then inflates it into at most originLength bytes
  // when inflateFlag asks (bit 0x2 with the zlib algorithm bits; KYN::CHxpCompressCli::Uncompress);
  // the buffer grows as the bytes come out, so a short body cannot claim the announced length.
  // An empty plaintext is Failure::Empty; originLength is capped by the caller (KynPacketHead).
  static Opened openBody(uint8_t enc, platform::ByteView key, uint32_t inflateFlag, uint32_t originLength,
                         platform::ByteView body);

  // The flag word that makes Uncompress inflate an upstream body: a client marks its compressed
  // body with bit 0x1, which the server reads as bit 0x2.
  static uint32_t upstreamInflateFlag(uint32_t headFlag);
};
