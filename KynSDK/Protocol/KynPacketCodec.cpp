/*
 * Seals and opens long-connection packet bodies. sealBody compresses when the flag asks, then
 * enciphers into a buffer that keeps room in front for a head. openBody deciphers, then inflates
 * when the flag asks. Both refuse oversized bodies and short keys before any cipher call, and the
 * scratch buffers hold intermediate bytes only for the length of one call.
 */
#include "KynSDK/Protocol/KynPacketCodec.h"

#include <cstring>
#include <limits>
#include <memory>

#include "KynSDK/Protocol/CHxpCompressCli.h"
#include "KynSDK/Protocol/KynPacketHead.h"
#include "KynSDK/extern/OrvoSDK/Util/LumoCrypt.h"

namespace {
constexpr uint8_t kZeroKey[kKynKeyLength] = {};
// The cap keeps body sizes castable to the int32_t lengths that the cipher calls and
// LumoEncryptLength take.
constexpr size_t kMaxBody = std::numeric_limits<int32_t>::max() - 64;

// Scratch bytes that are written before they are read: no zeroing.
std::unique_ptr<uint8_t[]> scratch(size_t size) {
  // At least one byte is allocated, so a zero-size request still yields a usable pointer.
  return std::unique_ptr<uint8_t[]>(new uint8_t[size ? size : 1]);
}
}  // namespace

platform::ByteView KynPacketCodec::wellKnownZeroKey() {
  return platform::ByteView(kZeroKey, kKynKeyLength);
}

std::optional<platform::Data> KynPacketCodec::sealBody(uint32_t* flag, uint8_t enc, platform::ByteView key,
                                                       platform::ByteView plain, size_t front) {
  if (!flag || plain.size() > kMaxBody) return std::nullopt;
  if (enc != kKynEncNone && key.size() < kKynKeyLength) return std::nullopt;
  std::unique_ptr<uint8_t[]> compressed;
  platform::ByteView body = plain;
  if (*flag & KYN::kHxpFlagCompressUp) {
    uint32_t room = KYN::CHxpCompressCli::compressBound(static_cast<uint32_t>(plain.size()));
    compressed = scratch(room);
    KYN::CHxpCompressCli compressor;
    // On success, room is narrowed to the compressed size. On failure, the flag bit is cleared so
    // the caller's head does not announce compression for a plain body.
    if (compressor.Compress(*flag, plain.data(), static_cast<uint32_t>(plain.size()), compressed.get(), &room) == 0) {
      body = platform::ByteView(compressed.get(), room);
    } else {
      *flag &= ~KYN::kHxpFlagCompressUp;
    }
  }
  platform::Data out;
  if (enc == kKynEncNone) {
    out.resize(front + body.size());
    if (!body.empty()) std::memcpy(out.data() + front, body.data(), body.size());
    return out;
  }
  // LumoEncryptLength gives the room the cipher needs. A negative value refuses the body, and the
  // buffer is cut afterwards to the length actually written.
  int32_t room = LumoEncryptLength(static_cast<int32_t>(body.size()));
  if (room < 0) return std::nullopt;
  out.resize(front + static_cast<size_t>(room));
  int32_t length = room;
  if (!ze_symmetry_encrypt2(body.data(), static_cast<int32_t>(body.size()), key.data(), out.data() + front, &length)) {
    return std::nullopt;
  }
  out.resize(front + static_cast<size_t>(length));
  return out;
}

KynPacketCodec::Opened KynPacketCodec::openBody(uint8_t enc, platform::ByteView key, uint32_t inflateFlag,
                                                uint32_t originLength, platform::ByteView body) {
  Opened out;
  std::unique_ptr<uint8_t[]> deciphered;
  platform::ByteView plain = body;
  if (enc != kKynEncNone) {
    if (key.size() < kKynKeyLength) {
      out.failure = Failure::NoKey;
      return out;
    }
    if (body.size() > kMaxBody) {
      out.failure = Failure::Decipher;
      return out;
    }
    // The deciphered buffer is sized to the input, and the decrypt call narrows length to what it
    // produced.
    deciphered = scratch(body.size());
    int32_t length = static_cast<int32_t>(body.size());
    if (!ze_symmetry_decrypt2(body.data(), static_cast<int32_t>(body.size()), key.data(), deciphered.get(), &length)) {
      out.failure = Failure::Decipher;
      return out;
    }
    plain = platform::ByteView(deciphered.get(), static_cast<size_t>(length));
  }
  // This is checked after deciphering, so an encrypted body that opens to nothing is reported as
  // Empty rather than as a later unpack error.
  if (plain.empty()) {
    out.failure = Failure::Empty;
    return out;
  }
  if (!(inflateFlag & KYN::kHxpFlagCompressedDown)) {
    out.body.assign(plain.begin(), plain.end());
    return out;
  }
  // The length is refused before inflating, so a forged head cannot ask for more than 16 MiB.
  if (originLength > kKynMaxInflatedLength) {
    out.failure = Failure::Inflate;
    out.code = KYN::CHxpCompressCli::kUncompressFailed;
    return out;
  }
  // Grown as the bytes come out: a few compressed bytes cannot claim the whole announced length.
  KYN::CHxpCompressCli compressor;
  int result = compressor.Uncompress(inflateFlag, plain.data(), static_cast<uint32_t>(plain.size()), originLength,
                                     out.body);
  if (result != 0) {
    out.body.clear();
    out.failure = Failure::Inflate;
    out.code = result;
  }
  return out;
}

uint32_t KynPacketCodec::upstreamInflateFlag(uint32_t headFlag) {
  uint32_t flag = headFlag & ~(KYN::kHxpFlagCompressUp | KYN::kHxpFlagCompressedDown);
  // Example: a head flag of 0x1 becomes 0x2 and other bits pass unchanged; without 0x1, both
  // compression bits end up clear.
  if (headFlag & KYN::kHxpFlagCompressUp) flag |= KYN::kHxpFlagCompressedDown;
  return flag;
}
