/*
 * Inflates zlib data for CHxpCompress through KynZlibStream and reduces zlib's result to 0 or -1.
 */
#include "KynSDK/Protocol/CHxpCompress.h"

#include <zlib.h>

#include "KynSDK/Protocol/KynZlibStream.h"

namespace KYN {

int CHxpCompress::Uncompress(const uint8_t* src, uint32_t srcLen, uint8_t* dst, uint32_t* dstLen) {
  // Null pointers fail before zlib is called.
  if (!src || !dst || !dstLen) return -1;
  return KynZlibStream::uncompress(dst, dstLen, src, srcLen) == Z_OK ? 0 : -1;
}

int CHxpCompress::Uncompress(const uint8_t* src, uint32_t srcLen, uint32_t maxLen, std::vector<uint8_t>& out) {
  // A null source leaves out empty as well as failing.
  if (!src) {
    out.clear();
    return -1;
  }
  return KynZlibStream::uncompressGrowing(out, maxLen, src, srcLen) == Z_OK ? 0 : -1;
}

}  // namespace KYN
