// The chained TEA mode and the sealed remembered-password ticket on arbitrary input: deciphering
// stays inside its buffers and honours the capacity; whatever is sealed opens to itself.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "KynSDK/extern/OrvoSDK/Sig/MemUserAppidSig.h"
#include "KynSDK/extern/OrvoSDK/Util/LumoCrypt.h"
#include "KynSDK/extern/OrvoSDK/Util/OrvoBase64.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 17 || size > 0x10000) return 0;
  const uint8_t* key = data;
  const int32_t capacity = data[16];
  const uint8_t* body = data + 17;
  const int32_t length = static_cast<int32_t>(size - 17);

  // Deciphering with a small, exact capacity: never writes past it.
  platform::Data out(static_cast<size_t>(capacity));
  int32_t outLength = capacity;
  if (LumoDecrypt(body, length, key, out.data(), &outLength) && (outLength < 0 || outLength > capacity)) std::abort();

  // What is enciphered deciphers to itself.
  auto sealed = lumoEncryptData({body, static_cast<size_t>(length)}, {key, 16});
  if (!sealed) std::abort();
  auto opened = lumoDecryptData(*sealed, {key, 16});
  if (!opened || opened->size() != static_cast<size_t>(length) ||
      (length > 0 && std::memcmp(opened->data(), body, static_cast<size_t>(length)) != 0)) {
    std::abort();
  }

  // The body as a sealed remembered-password ticket's plain form.
  MemUserAppidSig owner;
  owner.setUserUin(length >= 4 ? (uint32_t{body[0]} << 24 | uint32_t{body[1]} << 16 | uint32_t{body[2]} << 8 | body[3])
                               : 0);
  platform::Data keyData(key, key + 16);
  MemSig ticket;
  owner.decodeUserPwdSigData(*sealed, 16, keyData, ticket);

  // The QR key text decoder.
  platform::Data decoded(static_cast<size_t>(length) + 1);
  int32_t decodedLength = length + 1;
  if (base64_decode_url(reinterpret_cast<const char*>(body), length, decoded.data(), &decodedLength) == 0 &&
      (decodedLength < 0 || decodedLength > length)) {
    std::abort();
  }
  return 0;
}
