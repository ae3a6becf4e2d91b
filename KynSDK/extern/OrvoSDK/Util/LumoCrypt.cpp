#include "KynSDK/extern/OrvoSDK/Util/LumoCrypt.h"

#include <cstring>

#include "platform/foundation/Random.h"

// Blocks and key words are big-endian on the wire. The chained mode works on whole 64-bit blocks
// held in registers (the first word in the high half); only the blocks that carry the random head
// or the zero tail are gathered byte by byte.

namespace {

constexpr uint32_t kDelta = 0x9E3779B9u;

uint32_t readWord(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return __builtin_bswap32(v);
}

uint64_t readBlock(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return __builtin_bswap64(v);
}

void writeBlock(uint8_t* p, uint64_t v) {
  v = __builtin_bswap64(v);
  std::memcpy(p, &v, 8);
}

struct TeaKey {
  uint32_t k[4];
  explicit TeaKey(const uint8_t* key) {
    for (int i = 0; i < 4; ++i) k[i] = readWord(key + 4 * i);
  }
};

// The rounds as a template argument let the compiler unroll them with the running sums folded
// into constants; the chained mode always uses kOrvoTeaRounds.
//
// A half-round adds ((v << 4) + ka) ^ (v + sum) ^ ((v >> 5) + kb) to the other word. Each word's
// (v << 4) + ka is carried along beside it, moved by (step << 4) whenever the word moves by step
// (shifts distribute over addition modulo 2^32), so the next half-round need not wait for a shift
// and an add after the word itself changes. The rounds are serial, so that wait is the cost.
template <int Rounds>
inline uint64_t encryptWords(uint64_t block, const TeaKey& key) {
  uint32_t y = static_cast<uint32_t>(block >> 32), z = static_cast<uint32_t>(block);
  const uint32_t k0 = key.k[0], k1 = key.k[1], k2 = key.k[2], k3 = key.k[3];
  uint32_t yk = (y << 4) + k2, zk = (z << 4) + k0;
  uint32_t sum = 0;
  for (int i = 0; i < Rounds; ++i) {
    sum += kDelta;
    const uint32_t dy = (zk ^ (z + sum)) ^ ((z >> 5) + k1);
    y += dy;
    yk += dy << 4;
    const uint32_t dz = (yk ^ (y + sum)) ^ ((y >> 5) + k3);
    z += dz;
    zk += dz << 4;
  }
  return (uint64_t{y} << 32) | z;
}

template <int Rounds>
inline uint64_t decryptWords(uint64_t block, const TeaKey& key) {
  uint32_t y = static_cast<uint32_t>(block >> 32), z = static_cast<uint32_t>(block);
  const uint32_t k0 = key.k[0], k1 = key.k[1], k2 = key.k[2], k3 = key.k[3];
  uint32_t yk = (y << 4) + k2, zk = (z << 4) + k0;
  uint32_t sum = kDelta * static_cast<uint32_t>(Rounds);
  for (int i = 0; i < Rounds; ++i) {
    const uint32_t dz = (yk ^ (y + sum)) ^ ((y >> 5) + k3);
    z -= dz;
    zk -= dz << 4;
    const uint32_t dy = (zk ^ (z + sum)) ^ ((z >> 5) + k1);
    y -= dy;
    yk -= dy << 4;
    sum -= kDelta;
  }
  return (uint64_t{y} << 32) | z;
}

// Any number of rounds, for the block functions that take one.
uint64_t encryptWordsRounds(uint64_t block, const TeaKey& key, int rounds) {
  uint32_t y = static_cast<uint32_t>(block >> 32), z = static_cast<uint32_t>(block);
  uint32_t sum = 0;
  for (int i = 0; i < rounds; ++i) {
    sum += kDelta;
    y += ((z << 4) + key.k[0]) ^ (z + sum) ^ ((z >> 5) + key.k[1]);
    z += ((y << 4) + key.k[2]) ^ (y + sum) ^ ((y >> 5) + key.k[3]);
  }
  return (uint64_t{y} << 32) | z;
}

uint64_t decryptWordsRounds(uint64_t block, const TeaKey& key, int rounds) {
  uint32_t y = static_cast<uint32_t>(block >> 32), z = static_cast<uint32_t>(block);
  uint32_t sum = kDelta * static_cast<uint32_t>(rounds);
  for (int i = 0; i < rounds; ++i) {
    z -= ((y << 4) + key.k[2]) ^ (y + sum) ^ ((y >> 5) + key.k[3]);
    y -= ((z << 4) + key.k[0]) ^ (z + sum) ^ ((z >> 5) + key.k[1]);
    sum -= kDelta;
  }
  return (uint64_t{y} << 32) | z;
}

int32_t padCount(int32_t length) {
  return (8 - (length + 10) % 8) % 8;
}

// The padded plaintext is: head (headLength bytes), data (length bytes), seven zeros. Copies the
// 8 bytes at `offset` of it into `out`.
void gatherBlock(const uint8_t* head, int32_t headLength, const uint8_t* data, int32_t length, int32_t offset,
                 uint8_t* out) {
  std::memset(out, 0, 8);
  for (int32_t i = 0; i < 8; ++i) {
    const int32_t k = offset + i;
    if (k < headLength)
      out[i] = head[k];
    else if (k - headLength < length)
      out[i] = data[k - headLength];
  }
}

}  // namespace

void orvo_tea_encrypt_block_rounds(const uint8_t* in, const uint8_t* key, uint8_t* out, int rounds) {
  writeBlock(out, encryptWordsRounds(readBlock(in), TeaKey(key), rounds));
}

void orvo_tea_decrypt_block_rounds(const uint8_t* in, const uint8_t* key, uint8_t* out, int rounds) {
  writeBlock(out, decryptWordsRounds(readBlock(in), TeaKey(key), rounds));
}

void orvo_tea_encrypt_block(const uint8_t* in, const uint8_t* key, uint8_t* out) {
  writeBlock(out, encryptWords<kOrvoTeaRounds>(readBlock(in), TeaKey(key)));
}

void orvo_tea_decrypt_block(const uint8_t* in, const uint8_t* key, uint8_t* out) {
  writeBlock(out, decryptWords<kOrvoTeaRounds>(readBlock(in), TeaKey(key)));
}

int32_t LumoEncryptLength(int32_t length) {
  if (length < 0 || length > INT32_MAX - 17) return -1;
  return length + 10 + padCount(length);
}

namespace {

// LumoEncrypt with the head's random bytes from `random` (10 bytes), or drawn when it is null.
bool sealWith(const uint8_t* in, int32_t length, const uint8_t* key, const uint8_t* random, uint8_t* out,
              int32_t* outLength) {
  if (!outLength) return false;
  const int32_t needed = LumoEncryptLength(length);
  if (needed < 0 || !key || !out || (length > 0 && !in) || *outLength < needed) {
    *outLength = 0;
    return false;
  }
  const TeaKey teaKey(key);
  const int32_t pad = padCount(length);

  // The head: flag byte, pad bytes and salt, all random but for the pad count.
  uint8_t head[10];
  const int32_t headLength = 1 + pad + 2;
  if (random) {
    std::memcpy(head, random, static_cast<size_t>(headLength));
  } else {
    platform::secureRandomFill(head, static_cast<size_t>(headLength));
  }
  head[0] = static_cast<uint8_t>((head[0] & 0xF8) | pad);

  // Blocks from `firstWhole` up to `endWhole` lie wholly inside the data and are read in place: the
  // head (3 to 10 bytes) ends in the first or second block, the seven zeros sit in the last one.
  const int32_t firstWhole = headLength <= 8 ? 8 : 16;
  const int32_t endWhole = needed - 8;

  uint64_t prevCipher = 0, prevX = 0;
  auto step = [&](uint64_t plain, uint8_t* dest) {
    const uint64_t x = plain ^ prevCipher;
    const uint64_t c = encryptWords<kOrvoTeaRounds>(x, teaKey) ^ prevX;
    writeBlock(dest, c);
    prevX = x;
    prevCipher = c;
  };
  uint8_t edge[8];
  int32_t block = 0;
  for (; block < needed && block < firstWhole; block += 8) {
    gatherBlock(head, headLength, in, length, block, edge);
    step(readBlock(edge), out + block);
  }
  for (; block < endWhole; block += 8) step(readBlock(in + (block - headLength)), out + block);
  for (; block < needed; block += 8) {
    gatherBlock(head, headLength, in, length, block, edge);
    step(readBlock(edge), out + block);
  }
  *outLength = needed;
  return true;
}

std::optional<platform::Data> sealData(platform::ByteView plain, platform::ByteView key, const uint8_t* random) {
  if (key.size() < kOrvoTeaKeyLength || plain.size() > static_cast<size_t>(INT32_MAX - 17)) return std::nullopt;
  int32_t length = static_cast<int32_t>(plain.size());
  platform::Data out(static_cast<size_t>(LumoEncryptLength(length)));
  int32_t outLength = static_cast<int32_t>(out.size());
  if (!sealWith(plain.data(), length, key.data(), random, out.data(), &outLength)) return std::nullopt;
  out.resize(static_cast<size_t>(outLength));
  return out;
}

}  // namespace

bool LumoEncrypt(const uint8_t* in, int32_t length, const uint8_t* key, uint8_t* out, int32_t* outLength) {
  return sealWith(in, length, key, nullptr, out, outLength);
}

bool LumoDecrypt(const uint8_t* in, int32_t length, const uint8_t* key, uint8_t* out, int32_t* outLength) {
  if (!in || !key || !outLength || length < 16 || length % 8 != 0) return false;
  const TeaKey teaKey(key);

  // X_0, the TEA output of the first block, starts with the flag byte.
  uint64_t x = decryptWords<kOrvoTeaRounds>(readBlock(in), teaKey);
  const int32_t pad = static_cast<int32_t>(x >> 56) & 7;
  const int32_t headLength = 1 + pad + 2;
  const int32_t plainLength = length - 10 - pad;
  if (plainLength < 0 || plainLength > *outLength || (plainLength > 0 && !out)) return false;
  *outLength = plainLength;

  // Plaintext block i is X_i ^ C_(i-1), with X_i = D(C_i ^ X_(i-1)). Each cipher block is read
  // before the plaintext it yields is stored, and that plaintext lands at least three bytes before
  // the next cipher block, so `out` may be `in`.
  uint64_t prevCipher = 0;
  uint64_t cipher = readBlock(in);
  bool clean = true;
  uint8_t edge[8];
  // Scatters an edge block: head bytes are dropped, data bytes stored, tail bytes checked.
  auto scatter = [&](uint64_t plain, int32_t offset) {
    writeBlock(edge, plain);
    for (int32_t i = 0; i < 8; ++i) {
      const int32_t k = offset + i - headLength;
      if (k < 0) continue;
      if (k < plainLength)
        out[k] = edge[i];
      else
        clean &= edge[i] == 0;
    }
  };
  const int32_t firstWhole = headLength <= 8 ? 8 : 16;
  const int32_t endWhole = length - 8;
  int32_t block = 0;
  for (;;) {
    const uint64_t plain = x ^ prevCipher;
    if (block >= firstWhole && block < endWhole)
      writeBlock(out + (block - headLength), plain);
    else
      scatter(plain, block);
    block += 8;
    if (block >= length) break;
    prevCipher = cipher;
    cipher = readBlock(in + block);
    x = decryptWords<kOrvoTeaRounds>(cipher ^ x, teaKey);
  }
  return clean;
}

std::optional<platform::Data> lumoEncryptData(platform::ByteView plain, platform::ByteView key) {
  return sealData(plain, key, nullptr);
}

std::optional<platform::Data> lumoEncryptDataWithRandom(platform::ByteView plain, platform::ByteView key,
                                                        platform::ByteView random) {
  if (random.size() < kLumoRandomHeadLength) return std::nullopt;
  return sealData(plain, key, random.data());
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
