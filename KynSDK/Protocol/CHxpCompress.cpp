#include "KynSDK/Protocol/CHxpCompress.h"

#include <zlib.h>

#include "KynSDK/Protocol/KynZlibStream.h"

namespace KYN {

int CHxpCompress::Uncompress(const uint8_t* src, uint32_t srcLen, uint8_t* dst, uint32_t* dstLen) {
  if (!src || !dst || !dstLen) return -1;
  return KynZlibStream::uncompress(dst, dstLen, src, srcLen) == Z_OK ? 0 : -1;
}

}  // namespace KYN
