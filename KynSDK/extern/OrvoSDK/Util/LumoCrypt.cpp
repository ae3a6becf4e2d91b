#include "KynSDK/extern/OrvoSDK/Util/LumoCrypt.h"

#include <cstring>

#include "platform/foundation/Random.h"

namespace {

constexpr uint32_t kDelta = 0x9E3779B9u;

uint32_t readWord(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

void writeWord(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}

struct TeaKey {
  uint32_t k[4];
  explicit TeaKey(const uint8_t* key) {
    for (int i = 0; i < 4; ++i) k[i] = readWord(key + 4 * i);
  }
};

void encryptBlock(const uint8_t* in, const TeaKey& key, uint8_t* out, int rounds) {
  uint32_t y = readWord(in), z = readWord(in + 4);
  uint32_t sum = kDelta;
  for (int i = 0; i < rounds; ++i) {
    y += ((z << 4) + key.k[0]) ^ (z + sum) ^ ((z >> 5) + key.k[1]);
    z += ((y << 4) + key.k[2]) ^ (y + sum) ^ ((y >> 5) + key.k[3]);
    sum += kDelta;
  }
  writeWord(out, y);
  writeWord(out + 4, z);
}

void decryptBlock(const uint8_t* in, const TeaKey& key, uint8_t* out, int rounds) {
  uint32_t y = readWord(in), z = readWord(in + 4);
  uint32_t sum = kDelta * static_cast<uint32_t>(rounds);
  for (int i = 0; i < rounds; ++i) {
    z -= ((y << 4) + key.k[2]) ^ (y + sum) ^ ((y >> 5) + key.k[3]);
    y -= ((z << 4) + key.k[0]) ^ (z + sum) ^ ((z >> 5) + key.k[1]);
    sum -= kDelta;
  }
  writeWord(out, y);
  writeWord(out + 4, z);
}

int32_t padCount(int32_t length) {
  return (8 - (length + 10) % 8) % 8;
}

}  // namespace

void orvo_tea_encrypt_block_rounds(const uint8_t* in, const uint8_t* key, uint8_t* out, int rounds) {
  encryptBlock(in, TeaKey(key), out, rounds);
}

void orvo_tea_decrypt_block_rounds(const uint8_t* in, const uint8_t* key, uint8_t* out, int rounds) {
  decryptBlock(in, TeaKey(key), out, rounds);
}

void orvo_tea_encrypt_block(const uint8_t* in, const uint8_t* key, uint8_t* out) {
  encryptBlock(in, TeaKey(key), out, kOrvoTeaRounds);
}

void orvo_tea_decrypt_block(const uint8_t* in, const uint8_t* key, uint8_t* out) {
  decryptBlock(in, TeaKey(key), out, kOrvoTeaRounds);
}

int32_t LumoEncryptLength(int32_t length) {
  if (length < 0 || length > INT32_MAX - 17) return -1;
  return length + 10 + padCount(length);
}

bool LumoEncrypt(const uint8_t* in, int32_t length, const uint8_t* key, uint8_t* out, int32_t* outLength) {
  if (!outLength) return false;
  int32_t needed = LumoEncryptLength(length);
  if (needed < 0 || !key || !out || (length > 0 && !in) || *outLength < needed) {
    *outLength = 0;
    return false;
  }
  const TeaKey teaKey(key);
  const int32_t pad = padCount(length);

  // The head: flag byte, pad bytes and salt, all random but for the pad count.
  uint8_t head[10];
  platform::secureRandomFill(head, static_cast<size_t>(1 + pad + 2));
  head[0] = static_cast<uint8_t>((head[0] & 0xF8) | pad);
  const int32_t headLength = 1 + pad + 2;

  // Byte k of the padded plaintext.
  auto plainAt = [&](int32_t k) -> uint8_t {
    if (k < headLength) return head[k];
    k -= headLength;
    if (k < length) return in[k];
    return 0;
  };

  uint8_t prevCipher[8] = {0};
  uint8_t prevX[8] = {0};
  int32_t written = 0;
  for (int32_t block = 0; block < needed; block += 8) {
    uint8_t x[8];
    for (int i = 0; i < 8; ++i) x[i] = plainAt(block + i) ^ prevCipher[i];
    uint8_t y[8];
    encryptBlock(x, teaKey, y, kOrvoTeaRounds);
    for (int i = 0; i < 8; ++i) y[i] ^= prevX[i];
    std::memcpy(out + block, y, 8);
    std::memcpy(prevX, x, 8);
    std::memcpy(prevCipher, y, 8);
    written += 8;
  }
  *outLength = written;
  return true;
}

bool LumoDecrypt(const uint8_t* in, int32_t length, const uint8_t* key, uint8_t* out, int32_t* outLength) {
  if (!in || !key || !outLength || length < 16 || length % 8 != 0) return false;
  const TeaKey teaKey(key);

  uint8_t x[8];  // TEA output of the current block (X_i)
  decryptBlock(in, teaKey, x, kOrvoTeaRounds);
  const int32_t pad = x[0] & 7;
  const int32_t plainLength = length - 10 - pad;
  if (plainLength < 0 || plainLength > *outLength || (plainLength > 0 && !out)) return false;
  *outLength = plainLength;

  const uint8_t zero[8] = {0};
  const uint8_t* prevCipher = zero;  // C_(i-1)
  int32_t block = 0;                 // offset of the current cipher block
  int32_t pos = 0;                   // position inside the current block
  // Plaintext byte at the walk's position, moving to the next block when one is used up.
  auto next = [&]() -> uint8_t {
    if (pos == 8) {
      prevCipher = in + block;
      block += 8;
      uint8_t t[8];
      for (int i = 0; i < 8; ++i) t[i] = in[block + i] ^ x[i];
      decryptBlock(t, teaKey, x, kOrvoTeaRounds);
      pos = 0;
    }
    uint8_t b = x[pos] ^ prevCipher[pos];
    ++pos;
    return b;
  };

  const int32_t headLength = 1 + pad + 2;
  for (int32_t i = 0; i < headLength; ++i) next();
  for (int32_t i = 0; i < plainLength; ++i) out[i] = next();
  bool clean = true;
  for (int i = 0; i < 7; ++i) clean &= next() == 0;
  return clean;
}

std::optional<platform::Data> lumoEncryptData(platform::ByteView plain, platform::ByteView key) {
  if (key.size() < kOrvoTeaKeyLength || plain.size() > static_cast<size_t>(INT32_MAX - 17)) return std::nullopt;
  int32_t length = static_cast<int32_t>(plain.size());
  platform::Data out(static_cast<size_t>(LumoEncryptLength(length)));
  int32_t outLength = static_cast<int32_t>(out.size());
  if (!LumoEncrypt(plain.data(), length, key.data(), out.data(), &outLength)) return std::nullopt;
  out.resize(static_cast<size_t>(outLength));
  return out;
}

std::optional<platform::Data> lumoDecryptData(platform::ByteView cipher, platform::ByteView key) {
  if (key.size() < kOrvoTeaKeyLength || cipher.size() > static_cast<size_t>(INT32_MAX)) return std::nullopt;
  int32_t length = static_cast<int32_t>(cipher.size());
  platform::Data out(cipher.size());
  int32_t outLength = length;
  if (!LumoDecrypt(cipher.data(), length, key.data(), out.data(), &outLength)) return std::nullopt;
  out.resize(static_cast<size_t>(outLength));
  return out;
}

void ze_tea_encrypt_block(const uint8_t* in, const uint8_t* key, uint8_t* out) {
  orvo_tea_encrypt_block(in, key, out);
}

void ze_tea_decrypt_block(const uint8_t* in, const uint8_t* key, uint8_t* out) {
  orvo_tea_decrypt_block(in, key, out);
}

bool ze_symmetry_encrypt2(const uint8_t* in, int32_t inLen, const uint8_t* key, uint8_t* out, int32_t* outLen) {
  return LumoEncrypt(in, inLen, key, out, outLen);
}

bool ze_symmetry_decrypt2(const uint8_t* in, int32_t inLen, const uint8_t* key, uint8_t* out, int32_t* outLen) {
  return LumoDecrypt(in, inLen, key, out, outLen);
}
