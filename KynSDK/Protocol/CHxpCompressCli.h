#pragma once
// KYN::CHxpCompressCli: compression and inflation of a packet body as the head's flag word asks
// (bit 0x1 compress the upstream body, bit 0x2 the downstream body is compressed, bits 0xC the
// algorithm, where only 8, zlib, is known). zlib streams with header and Adler-32 trailer at the
// default level.

#include <cstdint>

#include "KynSDK/Protocol/CHxpCompress.h"

namespace KYN {

class CHxpCompressCli : public CHxpCompress {
 public:
  // Results of both calls.
  static constexpr int kNotAsked = 1;
  static constexpr int kUnknownAlgorithm = -99;
  static constexpr int kCompressFailed = -2;
  static constexpr int kUncompressFailed = -1;

  // 1 when flag has no 0x1 (dst untouched: send src as it is); -99 for an algorithm other than
  // zlib; -2 when zlib fails (dst too small, for instance); 0 with *dstLen the compressed length.
  // On entry *dstLen is the room at dst; compressBound(srcLen) bytes always suffice.
  int Compress(uint32_t flag, const uint8_t* src, uint32_t srcLen, uint8_t* dst, uint32_t* dstLen);

  // 1 when flag has no 0x2; -99 for an algorithm other than zlib; -1 when zlib fails; 0 with
  // *dstLen the inflated length (on entry the room at dst).
  int Uncompress(uint32_t flag, const uint8_t* src, uint32_t srcLen, uint8_t* dst, uint32_t* dstLen);
  // The same into a buffer that grows as bytes come out, up to maxLen bytes.
  int Uncompress(uint32_t flag, const uint8_t* src, uint32_t srcLen, uint32_t maxLen, std::vector<uint8_t>& out);
  using CHxpCompress::Uncompress;

  // The room Compress needs for srcLen bytes in the worst case (zlib's bound).
  static uint32_t compressBound(uint32_t srcLen);
};

}  // namespace KYN
