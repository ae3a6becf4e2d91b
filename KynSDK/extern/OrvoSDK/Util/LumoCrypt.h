#pragma once
// The TEA block cipher (16 rounds) and the chained random-padding mode built on it.
//
// The mode enciphers every login packet body, transfer-channel body, ticket file and uploaded log
// package of the login SDK, and every packet body of the long-connection service, which knows the
// same functions as ze_symmetry_encrypt2 / ze_symmetry_decrypt2. Keys are 16 bytes (four big-endian
// words); blocks are 8 bytes (two big-endian words).
//
// Padded plaintext: one byte (random high bits, pad count P in bits 0-2), P random bytes, 2 random
// salt bytes, the data, 7 zero bytes; P makes the whole a multiple of 8 (never fewer than 16).

#include <cstdint>
#include <optional>

#include "platform/foundation/Data.h"

inline constexpr int32_t kOrvoTeaKeyLength = 16;
inline constexpr int32_t kOrvoTeaRounds = 16;

// One block with a given number of rounds (the SDK uses 16; 32 is the published TEA).
void orvo_tea_encrypt_block_rounds(const uint8_t* in, const uint8_t* key, uint8_t* out, int rounds);
void orvo_tea_decrypt_block_rounds(const uint8_t* in, const uint8_t* key, uint8_t* out, int rounds);
// One 16-round block; `out` may be `in`.
void orvo_tea_encrypt_block(const uint8_t* in, const uint8_t* key, uint8_t* out);
void orvo_tea_decrypt_block(const uint8_t* in, const uint8_t* key, uint8_t* out);

// Cipher length of `length` plaintext bytes: length + 10 + P (at most length + 17); -1 for a
// negative length or one whose cipher would not fit in 32 bits.
int32_t LumoEncryptLength(int32_t length);

// Enciphers `length` bytes. On entry *outLength is the room at `out`; it must be at least
// LumoEncryptLength(length). On success sets *outLength to the cipher length and returns true;
// otherwise writes nothing, sets *outLength to 0 and returns false. `out` must not overlap `in`.
bool LumoEncrypt(const uint8_t* in, int32_t length, const uint8_t* key, uint8_t* out, int32_t* outLength);

// Reverses LumoEncrypt. On entry *outLength is the room at `out`; on success it is the plaintext
// length. False for a length that is not a multiple of 8 or below 16, a plaintext longer than the
// room (nothing written then), or a non-zero check byte (the output must then be discarded).
bool LumoDecrypt(const uint8_t* in, int32_t length, const uint8_t* key, uint8_t* out, int32_t* outLength);

// The same mode over whole buffers, sized from the input. Absent when the key is shorter than
// 16 bytes (only its first 16 bytes are used) or, for deciphering, when LumoDecrypt fails.
std::optional<platform::Data> lumoEncryptData(platform::ByteView plain, platform::ByteView key);
std::optional<platform::Data> lumoDecryptData(platform::ByteView cipher, platform::ByteView key);

// The random bytes a seal's head takes at most: the flag byte, 7 pad bytes, 2 salt bytes.
inline constexpr size_t kLumoRandomHeadLength = 10;
// lumoEncryptData with the head's random bytes given instead of drawn (the first 1 + P + 2 of
// `random`, which holds at least kLumoRandomHeadLength; absent otherwise): equal plaintexts under
// one key then seal alike, as a server may seal them by chance. Never for the client's own seals.
std::optional<platform::Data> lumoEncryptDataWithRandom(platform::ByteView plain, platform::ByteView key,
                                                        platform::ByteView random);

// The long-connection service's names for the same cipher.
void ze_tea_encrypt_block(const uint8_t* in, const uint8_t* key, uint8_t* out);
void ze_tea_decrypt_block(const uint8_t* in, const uint8_t* key, uint8_t* out);
bool ze_symmetry_encrypt2(const uint8_t* in, int32_t inLen, const uint8_t* key, uint8_t* out, int32_t* outLen);
bool ze_symmetry_decrypt2(const uint8_t* in, int32_t inLen, const uint8_t* key, uint8_t* out, int32_t* outLen);
