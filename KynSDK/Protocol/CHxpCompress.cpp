#include "KynSDK/Protocol/CHxpCompress.h"

#include <zlib.h>

namespace KYN {

int CHxpCompress::Uncompress(const uint8_t* src, uint32_t srcLen, uint8_t* dst, uint32_t* dstLen) {
  if (!src || !dst || !dstLen) return -1;
  uLongf length = *dstLen;
  if (::uncompress(dst, &length, src, srcLen) != Z_OK) return -1;
  *dstLen = static_cast<uint32_t>(length);
  return 0;
}

}  // namespace KYN
