#include "KynSDK/extern/OrvoSDK/Util/OrvoMd5.h"

#include <openssl/evp.h>

void orvo_md5(uint8_t* out, const uint8_t* data, int32_t length) {
  if (!out) return;
  static const uint8_t kEmpty = 0;
  if (length < 0) length = 0;
  if (!data) {
    data = &kEmpty;
    length = 0;
  }
  unsigned int size = 0;
  EVP_Digest(data, static_cast<size_t>(length), out, &size, EVP_md5(), nullptr);
}
