#include "KynSDK/Protocol/KynPacketCodec.h"

#include <limits>

#include "KynSDK/Protocol/CHxpCompressCli.h"
#include "KynSDK/Protocol/KynPacketHead.h"
#include "KynSDK/extern/OrvoSDK/Util/LumoCrypt.h"

namespace {
constexpr uint8_t kZeroKey[kKynKeyLength] = {};
constexpr size_t kMaxBody = std::numeric_limits<int32_t>::max() - 64;
}  // namespace

platform::ByteView KynPacketCodec::wellKnownZeroKey() {
  return platform::ByteView(kZeroKey, kKynKeyLength);
}

std::optional<platform::Data> KynPacketCodec::sealBody(uint32_t* flag, uint8_t enc, platform::ByteView key,
                                                       platform::ByteView plain) {
  if (!flag || plain.size() > kMaxBody) return std::nullopt;
  if (enc != kKynEncNone && key.size() < kKynKeyLength) return std::nullopt;
  KYN::CHxpCompressCli compressor;
  platform::Data compressed;
  platform::ByteView body = plain;
  if (*flag & KYN::kHxpFlagCompressUp) {
    uint32_t room = KYN::CHxpCompressCli::compressBound(static_cast<uint32_t>(plain.size()));
    compressed.resize(room);
    int result =
        compressor.Compress(*flag, plain.data(), static_cast<uint32_t>(plain.size()), compressed.data(), &room);
    if (result == 0) {
      compressed.resize(room);
      body = compressed;
    } else {
      *flag &= ~KYN::kHxpFlagCompressUp;
    }
  }
  if (enc == kKynEncNone) return platform::Data(body.begin(), body.end());
  int32_t room = LumoEncryptLength(static_cast<int32_t>(body.size()));
  if (room < 0) return std::nullopt;
  platform::Data cipher(static_cast<size_t>(room));
  int32_t length = room;
  if (!ze_symmetry_encrypt2(body.data(), static_cast<int32_t>(body.size()), key.data(), cipher.data(), &length)) {
    return std::nullopt;
  }
  cipher.resize(static_cast<size_t>(length));
  return cipher;
}

KynPacketCodec::Opened KynPacketCodec::openBody(uint8_t enc, platform::ByteView key, uint32_t inflateFlag,
                                                uint32_t originLength, platform::ByteView body) {
  Opened out;
  platform::Data plain;
  if (enc == kKynEncNone) {
    plain.assign(body.begin(), body.end());
  } else {
    if (key.size() < kKynKeyLength) {
      out.failure = Failure::NoKey;
      return out;
    }
    if (body.size() > kMaxBody) {
      out.failure = Failure::Decipher;
      return out;
    }
    plain.resize(body.size());
    int32_t length = static_cast<int32_t>(plain.size());
    if (!ze_symmetry_decrypt2(body.data(), static_cast<int32_t>(body.size()), key.data(), plain.data(), &length)) {
      out.failure = Failure::Decipher;
      return out;
    }
    plain.resize(static_cast<size_t>(length));
  }
  if (plain.empty()) {
    out.failure = Failure::Empty;
    return out;
  }
  if (!(inflateFlag & KYN::kHxpFlagCompressedDown)) {
    out.body = std::move(plain);
    return out;
  }
  KYN::CHxpCompressCli compressor;
  platform::Data inflated(originLength <= kKynMaxInflatedLength ? originLength : 0);
  uint32_t length = static_cast<uint32_t>(inflated.size());
  int result = originLength <= kKynMaxInflatedLength
                   ? compressor.Uncompress(inflateFlag, plain.data(), static_cast<uint32_t>(plain.size()),
                                           inflated.data(), &length)
                   : KYN::CHxpCompressCli::kUncompressFailed;
  if (result == 0) {
    inflated.resize(length);
    out.body = std::move(inflated);
  } else {
    out.failure = Failure::Inflate;
    out.code = result;
  }
  return out;
}

uint32_t KynPacketCodec::upstreamInflateFlag(uint32_t headFlag) {
  uint32_t flag = headFlag & ~(KYN::kHxpFlagCompressUp | KYN::kHxpFlagCompressedDown);
  if (headFlag & KYN::kHxpFlagCompressUp) flag |= KYN::kHxpFlagCompressedDown;
  return flag;
}
