/*
 * Packs a client upstream into a long-connection packet, and opens downstream packets and
 * streamed-reply units. kyn_pack serializes the upstream with PackUvo, seals it through
 * KynPacketCodec and writes a KynPacketHead in front, all in the same buffer. kyn_unpack reads the
 * head, checks the mode against the wrapper's expected mode and tries the key that mode selects,
 * retrying once with the old B2 key. It commits the head fields and the key to the wrapper only on
 * success. kyn_unpack_tlv deciphers units with the key that success stored, so a successful
 * kyn_unpack must come first.
 */
#include "KynSDK/Protocol/KynPacketWrapper.h"

#include <exception>

#include "Brio/PackUvo.h"
#include "KynSDK/Common/KynCommon.h"
#include "KynSDK/KSLogger/KynLogger.h"
#include "KynSDK/Protocol/CHxpCompress.h"
#include "KynSDK/Protocol/KynLoginKeys.h"
#include "KynSDK/Protocol/KynPacketCodec.h"
#include "KynSDK/Protocol/KynPacketHead.h"
#include "KynSDK/extern/OrvoSDK/Util/LumoCrypt.h"

// Takes a snapshot of the current login keys at construction; later provider changes do not reach
// this wrapper.
KynPacketWrapper::KynPacketWrapper() {
  KynLoginKeys keys = KynLoginKeys::current();
  gtkeyB2_ = std::move(keys.b2Key);
  gtkeySt_ = std::move(keys.stKey);
  gtkeyB2Old_ = std::move(keys.oldB2Key);
}

KynPacketWrapper::KynPacketWrapper(std::optional<platform::Data> b2Key, std::optional<platform::Data> stKey,
                                   std::optional<platform::Data> oldB2Key)
    : gtkeyB2_(std::move(b2Key)), gtkeySt_(std::move(stKey)), gtkeyB2Old_(std::move(oldB2Key)) {}

std::shared_ptr<KynPacketWrapper> KynPacketWrapper::forRequest(uint8_t enc) {
  return forRequest(enc, KynLoginKeys::current());
}

std::shared_ptr<KynPacketWrapper> KynPacketWrapper::forRequest(uint8_t enc, const KynLoginKeys& keys) {
  // The keys come from the given snapshot. The expected mode makes kyn_unpack refuse replies in
  // any other mode.
  auto wrapper = std::make_shared<KynPacketWrapper>(keys.b2Key, keys.stKey, keys.oldB2Key);
  wrapper->setExpectedEnc(enc);
  return wrapper;
}

namespace {

// Room for the packed upstream: its variable-length fields plus 4096 bytes for everything else.
size_t upstreamRoom(const HXP_PROTOCAL::HxpUpstream& up) {
  size_t room = 4096 + up.BusiBuff.size() + up.Extra.size() + up.Xua.size() + up.ServiceCmd.size() +
                up.DeviceInfo.size() + up.Token.Key.size();
  for (const auto& [key, value] : up.Token.ext_key) room += value.size() + 16;
  return room;
}

bool usableKey(const std::optional<platform::Data>& key) {
  return key && key->size() >= kKynKeyLength;
}

// The first 16 bytes of the key the packet's mode asks for in this attempt, or none (logged).
std::optional<platform::ByteView> attemptKey(const KynPacketWrapper& wrapper, uint8_t enc) {
  // Mode 0 also gets the zero key, though openBody ignores the key when enc is 0; mode 2 needs
  // exactly that well-known key.
  if (enc == kKynEncNone || enc == kKynEncWellKnownZeroKey) return KynPacketCodec::wellKnownZeroKey();
  if (enc == kKynEncB2) {
    const bool old = wrapper.useOldB2Key();
    const std::optional<platform::Data>& b2 = old ? wrapper.gtkey_b2_old() : wrapper.gtkey_b2();
    // An absent or empty key logs at level 3 and a present but short one at level 0; both end the
    // attempt.
    if (!b2 || b2->empty()) {
      KYN_LOG(3, "{}", old ? "B2 old key is NULL." : "B2 key is NULL.");
      return std::nullopt;
    }
    if (!usableKey(b2)) {
      KYN_LOG(0, "B2 key length {} is not {}.", b2->size(), kKynKeyLength);
      return std::nullopt;
    }
    // Keys longer than 16 bytes are used by their first 16.
    return platform::ByteView(*b2).first(kKynKeyLength);
  }
  if (enc == kKynEncST) {
    const std::optional<platform::Data>& st = wrapper.gtkey_st();
    if (!st || st->empty()) {
      KYN_LOG(3, "ST key is NULL.");
      return std::nullopt;
    }
    if (!usableKey(st)) {
      KYN_LOG(0, "ST key length {} is not {}.", st->size(), kKynKeyLength);
      return std::nullopt;
    }
    return platform::ByteView(*st).first(kKynKeyLength);
  }
  KYN_LOG(0, "Unkown encryt mode.");
  return std::nullopt;
}

// Marks an empty plaintext, so kyn_unpack stops instead of retrying with the old B2 key.
constexpr int32_t kEmptyBody = 1;

// One attempt: decipher, inflate, unpack. The downstream, or none with *ret the failing result
// (kEmptyBody when the plaintext is empty, which no other key changes).
std::unique_ptr<HXP_PROTOCAL::HxpDownstream> attemptUnpack(const KynPacketHead& head, platform::ByteView key,
                                                           platform::ByteView body, int32_t* ret) {
  // The head's flag word goes in as the inflate flag unchanged, since a downstream reply marks its
  // compressed body with bit 0x2.
  KynPacketCodec::Opened opened = KynPacketCodec::openBody(head.enc, key, head.flag, head.originLength, body);
  if (opened.failure == KynPacketCodec::Failure::Empty) {
    KYN_LOG(0, "unpack: empty body");
    *ret = kEmptyBody;
    return nullptr;
  }
  if (opened.failure == KynPacketCodec::Failure::Inflate) {
    KYN_LOG(0, "UnCompress error : {}", opened.code);
    *ret = opened.code;
    return nullptr;
  }
  // NoKey and Decipher both become -1, which still lets the B2 retry run.
  if (opened.failure != KynPacketCodec::Failure::None) {
    *ret = -1;
    return nullptr;
  }
  auto downstream = std::make_unique<HXP_PROTOCAL::HxpDownstream>();
  *ret = UnpackUvo(reinterpret_cast<const char*>(opened.body.data()), static_cast<int32_t>(opened.body.size()),
                   *downstream);
  if (*ret != 0) return nullptr;
  return downstream;
}

}  // namespace

std::optional<platform::Data> kyn_pack(uint8_t version, uint8_t enc, uint32_t seqNo, uint32_t flags, uint32_t appId,
                                       uint64_t uin, platform::ByteView ticket, platform::ByteView key,
                                       const HXP_PROTOCAL::HxpUpstream* upstream) {
  try {
    flags |= kKynFlagSentByClient;
    if (ticket.size() > 0xFFFF) {
      KYN_LOG(0, "pack data: ticket length {} too long", ticket.size());
      return std::nullopt;
    }
    if (enc != kKynEncNone && key.size() < kKynKeyLength) {
      KYN_LOG(0, "pack data: key length {} for encryption mode {}", key.size(), enc);
      return std::nullopt;
    }
    KynPacketHead head;
    head.version = version;
    head.enc = enc;
    head.appId = appId;
    head.uin = uin;
    head.ticket.assign(ticket.begin(), ticket.end());
    head.seqNo = seqNo;
    head.flag = flags;
    // Without an upstream, the packet is just the head, with originLength 0 and no body.
    if (!upstream) return head.packet({});
    size_t room = upstreamRoom(*upstream);
    // The room must fit the int32_t length that PackUvo takes.
    if (room > static_cast<size_t>(INT32_MAX)) return std::nullopt;
    std::unique_ptr<char[]> packed(new char[room]);
    int32_t packedLen = static_cast<int32_t>(room);
    int32_t ret = PackUvo(*upstream, packed.get(), packedLen);
    if (ret != 0) {
      KYN_LOG(0, "PackUvo HxpUpstream failed, ret {}", ret);
      return std::nullopt;
    }
    // packedLen, read back here as the packed length, becomes originLength, the size the receiver
    // inflates to.
    head.originLength = static_cast<uint32_t>(packedLen);
    const uint32_t asked = flags;
    auto sealed = KynPacketCodec::sealBody(
        &flags, enc, key,
        platform::ByteView(reinterpret_cast<const uint8_t*>(packed.get()), static_cast<size_t>(packedLen)),
        head.headLength());
    if (!sealed) return std::nullopt;
    if (asked != flags) KYN_LOG(2, "Compress failed, origin length = {}: the body goes uncompressed", packedLen);
    // The head takes the flag as sealBody left it, so a body left uncompressed is not announced as
    // compressed.
    head.flag = flags;
    head.writeInto(*sealed);
    return sealed;
  } catch (const std::exception& e) {
    KYN_LOG(0, "pack data exception! {}", e.what());
  } catch (...) {
    KYN_LOG(0, "pack data exception!");
  }
  return std::nullopt;
}

std::unique_ptr<HXP_PROTOCAL::HxpDownstream> kyn_unpack(platform::ByteView packet, KynPacketWrapper& wrapper) {
  try {
    if (packet.empty()) {
      KYN_LOG(0, "Data is NULL.");
      return nullptr;
    }
    KynPacketHead head;
    KynPacketHead::Error error = head.read(packet);
    // A short buffer is dropped without a log line; every other error is logged, and Truncated is
    // logged with both lengths.
    if (error == KynPacketHead::Error::TooShort) return nullptr;
    if (error == KynPacketHead::Error::BadMagic) {
      KYN_LOG(0, "Invalid Kyn packet.");
      return nullptr;
    }
    if (error == KynPacketHead::Error::OriginTooLarge) {
      KYN_LOG(0, "The original packet len = {}", head.originLength);
      return nullptr;
    }
    if (error == KynPacketHead::Error::Truncated) {
      KYN_LOG(0, "the packet length error! total {}, received {}", head.totalLength, packet.size());
      return nullptr;
    }
    if (error != KynPacketHead::Error::None) {
      KYN_LOG(0, "the header length error!");
      return nullptr;
    }
    // A wrapper made by forRequest expects the mode its request went out under; a reply in another
    // mode is dropped before any key is tried.
    if (wrapper.expectedEnc() && *wrapper.expectedEnc() != head.enc) {
      KYN_LOG(0, "Unexpected encryt mode {}, the request went out under {}.", head.enc, *wrapper.expectedEnc());
      return nullptr;
    }
    const size_t headLength = head.headLength();
    // read guarantees headLength <= totalLength <= packet size, so this span lies inside the
    // packet and leaves out any bytes past totalLength.
    platform::ByteView body = packet.subspan(headLength, head.totalLength - headLength);

    // Opened on a copy: what the head announces and what the opening learns are the wrapper's only
    // once the packet opened.
    KynPacketWrapper trial = wrapper;
    trial.setEnc(head.enc);
    trial.setFlag(head.flag);
    trial.setVersion(head.version);
    for (;;) {
      std::optional<platform::ByteView> key = attemptKey(trial, head.enc);
      if (!key) return nullptr;
      // The key of this attempt is recorded on the trial copy, so after a success kyn_unpack_tlv
      // deciphers the stream's units with it.
      trial.setEncryptKey(platform::Data(key->begin(), key->end()));
      int32_t ret = 0;
      auto downstream = attemptUnpack(head, *key, body, &ret);
      if (downstream) {
        // kyn_unpack_tlv requires hasOpened before it reads any unit.
        trial.setHasOpened(true);
        wrapper = std::move(trial);
        return downstream;
      }
      if (ret == kEmptyBody) return nullptr;
      // Only mode B2 retries, and only once: the second pass has useOldB2Key set, so another
      // failure falls through to the log and the return.
      if (head.enc == kKynEncB2 && !trial.useOldB2Key()) {
        trial.setUseOldB2Key(true);
        KYN_LOG(3, "b2 key failed, try old b2 key. B2 key len = {}, ret = {}, data len = {}",
                trial.gtkey_b2() ? trial.gtkey_b2()->size() : 0, ret, packet.size());
        continue;
      }
      KYN_LOG(0, "unpack uvo error : {}", ret);
      return nullptr;
    }
  } catch (const std::exception& e) {
    KYN_LOG(0, "pack data exception {}", e.what());
  } catch (...) {
    KYN_LOG(0, "pack data exception");
  }
  return nullptr;
}

std::optional<platform::Data> kyn_unpack_tlv(platform::ByteView unit, KynPacketWrapper& wrapper) {
  try {
    // A unit needs its 4-byte length and its flag byte, so four bytes or fewer are refused.
    if (unit.size() <= 4) {
      KYN_LOG(0, "kyn_unpack_tlv Data < TLV_MIN_LEN");
      return std::nullopt;
    }
    const uint32_t unitLength = getUint32BE(unit.data());
    // Bytes beyond unitLength are ignored; the unit is read only up to its own length.
    if (unit.size() < unitLength) {
      KYN_LOG(0, "kyn_unpack_tlv Data is not complete.");
      return std::nullopt;
    }
    const uint8_t flag = unit[4];
    const bool compressed = (flag & 0x2) != 0;
    // A compressed unit carries a 4-byte inflated length after the flag byte, so its payload
    // starts at byte 9 instead of byte 5.
    const size_t payloadStart = compressed ? 9 : 5;
    // Example: a compressed unit that announces length 7 is refused, since 7 is shorter than its
    // 9-byte head.
    if (unitLength < payloadStart || unitLength > kKynMaxUnitLength) {
      KYN_LOG(0, "kyn_unpack_tlv illegal unit length {}", unitLength);
      return std::nullopt;
    }
    const uint32_t inflatedLength = compressed ? getUint32BE(unit.data() + 5) : 0;
    if (inflatedLength > kKynMaxInflatedLength) {
      KYN_LOG(0, "kyn_unpack_tlv inflated length {} over the limit", inflatedLength);
      return std::nullopt;
    }
    // Units carry no mode or key of their own; they use what the stream's head packet stored in
    // the wrapper.
    if (!wrapper.hasOpened()) {
      KYN_LOG(0, "kyn_unpack_tlv: no head packet opened for this unit");
      return std::nullopt;
    }
    platform::ByteView payload = unit.subspan(payloadStart, unitLength - payloadStart);
    platform::Data plain;
    // The mode comes from the opened head packet; for mode 2 the stored key is the zero key.
    if (wrapper.enc() != kKynEncNone) {
      if (payload.empty()) return std::nullopt;
      if (wrapper.encryptKey().size() < kKynKeyLength) {
        KYN_LOG(0, "kyn_unpack_tlv no key");
        return std::nullopt;
      }
      // The plaintext buffer starts at the ciphertext's size and is cut to the length the decrypt
      // call reports.
      plain.resize(payload.size());
      int32_t length = static_cast<int32_t>(plain.size());
      if (!ze_symmetry_decrypt2(payload.data(), static_cast<int32_t>(payload.size()), wrapper.encryptKey().data(),
                                plain.data(), &length)) {
        return std::nullopt;
      }
      plain.resize(static_cast<size_t>(length));
    } else {
      plain.assign(payload.begin(), payload.end());
    }
    if (plain.empty()) return std::nullopt;
    if (!compressed) return plain;
    // Grown as the bytes come out, up to the announced length.
    platform::Data inflated;
    KYN::CHxpCompress decompressor;
    // The unit decompressor takes no flag word, because the unit's own 0x2 bit has already chosen
    // inflation.
    int result = decompressor.Uncompress(plain.data(), static_cast<uint32_t>(plain.size()), inflatedLength, inflated);
    if (result != 0) {
      KYN_LOG(0, "UnCompress error : {}", result);
      return std::nullopt;
    }
    return inflated;
  } catch (const std::exception& e) {
    KYN_LOG(0, "pack data exception {}", e.what());
  } catch (...) {
    KYN_LOG(0, "pack data exception");
  }
  return std::nullopt;
}
