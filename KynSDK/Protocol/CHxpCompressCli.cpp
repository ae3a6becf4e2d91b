/*
 * Gates each call on the head's flag word in order: the direction bit first, then the algorithm
 * bits, then zlib through KynZlibStream. So when both are wrong, kNotAsked wins over
 * kUnknownAlgorithm.
 */
#include "KynSDK/Protocol/CHxpCompressCli.h"

#include <zlib.h>

#include "KynSDK/Protocol/KynZlibStream.h"

namespace KYN {

int CHxpCompressCli::Compress(uint32_t flag, const uint8_t* src, uint32_t srcLen, uint8_t* dst, uint32_t* dstLen) {
  if (!(flag & kHxpFlagCompressUp)) return kNotAsked;
  // For example flag 0x9 passes both tests, while 0x5, whose algorithm bits are 0x4, returns -99.
  if ((flag & kHxpFlagAlgorithmMask) != kHxpFlagAlgorithmZlib) return kUnknownAlgorithm;
  // An empty source may have a null pointer; a null pointer with bytes to read fails.
  if (!dst || !dstLen || (!src && srcLen > 0)) return kCompressFailed;
  if (KynZlibStream::compress(dst, dstLen, src, srcLen) != Z_OK) return kCompressFailed;
  return 0;
}

int CHxpCompressCli::Uncompress(uint32_t flag, const uint8_t* src, uint32_t srcLen, uint8_t* dst, uint32_t* dstLen) {
  if (!(flag & kHxpFlagCompressedDown)) return kNotAsked;
  if ((flag & kHxpFlagAlgorithmMask) != kHxpFlagAlgorithmZlib) return kUnknownAlgorithm;
  // The base's -1 comes back as kUncompressFailed, which is also -1.
  return CHxpCompress::Uncompress(src, srcLen, dst, dstLen) == 0 ? 0 : kUncompressFailed;
}

int CHxpCompressCli::Uncompress(uint32_t flag, const uint8_t* src, uint32_t srcLen, uint32_t maxLen,
                                std::vector<uint8_t>& out) {
  if (!(flag & kHxpFlagCompressedDown)) return kNotAsked;
  if ((flag & kHxpFlagAlgorithmMask) != kHxpFlagAlgorithmZlib) return kUnknownAlgorithm;
  return CHxpCompress::Uncompress(src, srcLen, maxLen, out) == 0 ? 0 : kUncompressFailed;
}

uint32_t CHxpCompressCli::compressBound(uint32_t srcLen) {
  // zlib's compressBound returns a uLong; the cast narrows it to 32 bits.
  return static_cast<uint32_t>(::compressBound(srcLen));
}

}  // namespace KYN
