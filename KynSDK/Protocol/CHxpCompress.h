#pragma once
// KYN::CHxpCompress: zlib inflation of a buffer into a buffer the caller sized, with no flag test
// (the streamed-reply unit reader decides from the unit's own flag byte). The flag-driven form the
// packet codec uses is its subclass CHxpCompressCli. Neither holds state; make one on the stack
// for each use.

#include <cstdint>
#include <vector>

namespace KYN {

// Bits of the packet head's flag word that drive compression.
inline constexpr uint32_t kHxpFlagCompressUp = 0x1;      // the sender compresses the body
inline constexpr uint32_t kHxpFlagCompressedDown = 0x2;  // this reply's body is compressed
inline constexpr uint32_t kHxpFlagAlgorithmMask = 0xC;
inline constexpr uint32_t kHxpFlagAlgorithmZlib = 0x8;

class CHxpCompress {
 public:
  virtual ~CHxpCompress() = default;

  // zlib's one-call inflation of srcLen bytes into dst; on entry *dstLen is the room at dst, on
  // success the inflated length. 0 on success, -1 on any zlib failure (room too small included).
  int Uncompress(const uint8_t* src, uint32_t srcLen, uint8_t* dst, uint32_t* dstLen);
  // The same into a buffer that grows as bytes come out, up to maxLen bytes (the length the peer
  // announced, capped by the caller): 0 with out the inflated bytes, -1 otherwise.
  int Uncompress(const uint8_t* src, uint32_t srcLen, uint32_t maxLen, std::vector<uint8_t>& out);
};

}  // namespace KYN
