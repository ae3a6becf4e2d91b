/*
 * Computes a 16-byte MD5 digest through the platform digest service.
 */
#include "KynSDK/extern/OrvoSDK/Util/OrvoMd5.h"

#include "platform/foundation/Digest.h"

void orvo_md5(uint8_t* out, const uint8_t* data, int32_t length) {
  if (!out) return;
  // A negative length or null data hashes empty input.
  if (length < 0 || !data) length = 0;
  platform::Digest::compute(platform::Digest::Algorithm::kMD5,
                            platform::ByteView(data, static_cast<size_t>(length)), out);
}
