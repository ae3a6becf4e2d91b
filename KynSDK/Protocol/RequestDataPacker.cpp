/*
 * Builds one request's upstream structure and its long-connection packet. doPack reads app info,
 * device info and the current login keys, and fills a fresh upstream with the request fields,
 * session hash, body, compression control, A2 token and extra values. generateRequestData then
 * picks the ticket and key of the encryption mode and hands the upstream to kyn_pack, so doPack
 * must come first. updateA2Data, generateSessionHashId and clearLongIndetifier rewrite parts of
 * the packed upstream between the two.
 */
#include "KynSDK/Protocol/RequestDataPacker.h"

#include <new>

#include "KynSDK/Configuration/AppInfo.h"
#include "KynSDK/Configuration/DataStore.h"
#include "KynSDK/KSLogger/KynLogger.h"
#include "KynSDK/Protocol/CHxpCompressCli.h"
#include "KynSDK/Protocol/KSTraceString_.h"
#include "KynSDK/Protocol/KynLoginKeys.h"
#include "KynSDK/Protocol/KynPacketCodec.h"
#include "KynSDK/Protocol/KynPacketHead.h"
#include "KynSDK/Protocol/KynPacketWrapper.h"
#include "platform/foundation/Reachability.h"

namespace {

// Copies the bytes into the char vector the upstream's byte fields use.
std::vector<char> bytesOf(platform::ByteView data) {
  return std::vector<char>(data.begin(), data.end());
}

// Absent and empty both count as missing.
bool nonEmpty(const std::optional<platform::Data>& d) {
  return d && !d->empty();
}
bool nonEmpty(const std::optional<std::string>& s) {
  return s && !s->empty();
}

}  // namespace

std::string RequestDataPacker::networkType() {
  switch (platform::Reachability::networkStatus()) {
    case platform::Reachability::Status::ReachableViaWiFi:
      return "wifi";
    case platform::Reachability::Status::ReachableViaWWAN:
      return "3G";
    // Covers no network and any status not listed.
    default:
      return "unknow";
  }
}

uint32_t RequestDataPacker::SuperFastHash(platform::ByteView data) {
  if (data.empty()) return 0;
  const uint8_t* p = data.data();
  uint32_t length = static_cast<uint32_t>(data.size());
  // Reads two bytes little-endian, whatever the platform's byte order.
  auto get16 = [](const uint8_t* q) { return static_cast<uint32_t>(q[0]) | (static_cast<uint32_t>(q[1]) << 8); };
  // Trailing bytes are sign-extended: 0x80 adds 0xFFFFFF80, not 0x80.
  auto signedByte = [](uint8_t b) { return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(b))); };
  uint32_t hash = length;
  // Bytes left after the whole 4-byte groups: 7 bytes give one loop pass and rem 3.
  const uint32_t rem = length & 3;
  for (length >>= 2; length > 0; --length) {
    hash += get16(p);
    const uint32_t tmp = (get16(p + 2) << 11) ^ hash;
    hash = (hash << 16) ^ tmp;
    p += 4;
    hash += hash >> 11;
  }
  switch (rem) {
    case 3:
      hash += get16(p);
      hash ^= hash << 16;
      hash ^= signedByte(p[2]) << 18;
      hash += hash >> 11;
      break;
    case 2:
      hash += get16(p);
      hash ^= hash << 11;
      hash += hash >> 17;
      break;
    case 1:
      hash += signedByte(p[0]);
      hash ^= hash << 10;
      hash += hash >> 1;
      break;
    default:
      break;
  }
  // Final mixing so that the last bytes reach every bit of the result.
  hash ^= hash << 3;
  hash += hash >> 5;
  hash ^= hash << 2;
  hash += hash >> 15;
  hash ^= hash << 10;
  return hash;
}

uint32_t RequestDataPacker::sessionHashOf(const std::optional<platform::Data>& a2,
                                          const std::optional<std::string>& xua,
                                          const std::optional<std::string>& deviceInfo) {
  // Any missing part gives 0, and doPack logs no session id then.
  if (!nonEmpty(a2) || !nonEmpty(xua) || !nonEmpty(deviceInfo)) return 0;
  // A2, xua and device info are joined in that order with no separator.
  platform::Data joined = *a2;
  platform::append(joined, platform::dataFromString(*xua));
  platform::append(joined, platform::dataFromString(*deviceInfo));
  return SuperFastHash(joined);
}

bool RequestDataPacker::doPack(const std::optional<platform::Data>& body) {
  KYN_LOG(2, "doPack begin");
  try {
    auto store = DataStore::sharedInstance();
    auto appInfo = store->appInfo();
    const std::optional<std::string> xua = appInfo ? appInfo->xua() : std::nullopt;
    const std::optional<std::string> deviceInfo = store->deviceInfo();
    const KynLoginKeys keys = KynLoginKeys::current();
    const std::optional<platform::Data>& a2 = keys.a2;

    // Starts from a fresh upstream so nothing from an earlier attempt remains.
    upStream_ = HXP_PROTOCAL::HxpUpstream();
    upStream_.Seq = static_cast<int>(seqNo_);
    upStream_.ServiceCmd = command_;
    upStream_.Uin = static_cast<long long>(uin_);
    upStream_.Appid = appInfo ? appInfo->appId() : 0;
    upStream_.Xua = xua.value_or("");
    upStream_.DeviceInfo = deviceInfo.value_or("");

    // Hashed before "&network=" is appended below, so the network type never changes the hash;
    // generateSessionHashId hashes the same unsuffixed device info.
    upStream_.sessionID = sessionHashOf(a2, xua, deviceInfo);
    if (upStream_.sessionID) KYN_LOG(2, "doPack: sessionID = {}, seqNo = {}", upStream_.sessionID, seqNo_);

    if (retryInfo_) upStream_.retryinfo = *retryInfo_;
    if (!upStream_.DeviceInfo.empty()) upStream_.DeviceInfo += "&network=" + networkType();

    const size_t originLength = body ? body->size() : 0;
    if (originLength > 0) {
      // Any nonzero up flag tries compression, but the control entry below marks the body
      // compressed only for flag 1.
      if (busiBufUpFlag_ == 0) {
        upStream_.BusiBuff = bytesOf(*body);
      } else {
        try {
          KYN::CHxpCompressCli compressor;
          uint32_t room = KYN::CHxpCompressCli::compressBound(static_cast<uint32_t>(originLength));
          platform::Data compressed(room);
          int result = compressor.Compress(KYN::kHxpFlagCompressUp | KYN::kHxpFlagAlgorithmZlib, body->data(),
                                           static_cast<uint32_t>(originLength), compressed.data(), &room);
          // On failure the body goes out uncompressed and the up flag is cleared, so the control
          // entry says uncompressed.
          if (result == 0) {
            compressed.resize(room);
            upStream_.BusiBuff = bytesOf(compressed);
          } else {
            upStream_.BusiBuff = bytesOf(*body);
            busiBufUpFlag_ = 0;
            KYN_LOG(2, "Compress = {}, origin length = {}, compress length = {}", result, originLength, room);
          }
        } catch (const std::bad_alloc&) {
          throw;
        } catch (...) {
          KYN_LOG(0, "exception occured!");
        }
      }
    }

    // OriginLength is the body's length before any compression; 0 without a body.
    if (busiBufUpFlag_ != 0 || busiBufDownFlag_ != 0) {
      HXP_PROTOCAL::HxpBusiControl control;
      control.CompressFlag = busiBufUpFlag_ == 1 ? 1 : 0;
      control.OriginLength = static_cast<long long>(originLength);
      control.AcceptCompress = busiBufDownFlag_ == 1 ? 1 : 0;
      uniExtra_.put(kBusiCompCtl, control);
    } else {
      // A value left by an earlier attempt must not describe this body.
      uniExtra_._data.erase(kBusiCompCtl);
    }

    // The token is set only with a non-empty A2 ticket.
    if (nonEmpty(a2)) {
      upStream_.Token.Type = kTokenTypeA2;
      upStream_.Token.Key = bytesOf(*a2);
    }
    // Encoded last, so Extra includes the compression control entry set above.
    uniExtra_.encode(upStream_.Extra);
  } catch (const std::bad_alloc&) {
    KYN_LOG(0, "doPack: no memory");
    return false;
  }
  KYN_LOG(2, "doPack end");
  return true;
}

void RequestDataPacker::clearLongIndetifier() {
  upStream_.Xua.clear();
  upStream_.DeviceInfo.clear();
  upStream_.Token.Key.clear();
}

void RequestDataPacker::updateA2Data() {
  // Cleared first, so without an A2 ticket the key is empty and the type is left as it was.
  upStream_.Token.Key.clear();
  const KynLoginKeys keys = KynLoginKeys::current();
  if (nonEmpty(keys.a2)) {
    upStream_.Token.Type = kTokenTypeA2;
    upStream_.Token.Key = bytesOf(*keys.a2);
  }
  generateSessionHashId();
}

void RequestDataPacker::generateSessionHashId() {
  auto store = DataStore::sharedInstance();
  auto appInfo = store->appInfo();
  upStream_.sessionID =
      sessionHashOf(KynLoginKeys::current().a2, appInfo ? appInfo->xua() : std::nullopt, store->deviceInfo());
}

std::optional<platform::Data> RequestDataPacker::generateRequestData() {
  KynLoginKeys keys = KynLoginKeys::current();
  platform::Data ticket;
  platform::Data key;
  // Chooses the ticket and the key kyn_pack seals the packet with.
  switch (enc_) {
    case kKynEncB2:
      if (!keys.b2) {
        if (traceString_) traceString_->traceStr("no B2");
        return std::nullopt;
      }
      // The B2 key must be exactly kKynKeyLength bytes.
      if (!keys.b2Key || keys.b2Key->size() != kKynKeyLength) {
        // The key itself never goes into a trace.
        if (traceString_)
          traceString_->traceFormat("B2 Length is Error b2 length:{}", keys.b2Key ? keys.b2Key->size() : 0);
        return std::nullopt;
      }
      if (keys.b2->empty()) return std::nullopt;
      ticket = *keys.b2;
      key = *keys.b2Key;
      break;
    case kKynEncST:
      // A longer ST key is cut to its first kKynKeyLength bytes; an absent ST ticket sends an
      // empty one.
      if (!keys.stKey || keys.stKey->size() < kKynKeyLength) return std::nullopt;
      ticket = keys.st.value_or(platform::Data());
      key.assign(keys.stKey->begin(), keys.stKey->begin() + kKynKeyLength);
      break;
    // No ticket; the key comes from KynPacketCodec.
    case kKynEncWellKnownZeroKey: {
      auto zero = KynPacketCodec::wellKnownZeroKey();
      key.assign(zero.begin(), zero.end());
      break;
    }
    // Any other mode gets an empty ticket and key; kyn_pack ignores the key for mode 0.
    default:
      break;
  }
  KYN_LOG(2, "seqNo {}, upsessionid {}, aLen {}, qLen {}, dLen {}", seqNo_, upStream_.sessionID,
          upStream_.Token.Key.size(), upStream_.Xua.size(), upStream_.DeviceInfo.size());
  // kyn_pack returns none when the upstream cannot be packed, the mode's key is not 16 bytes or
  // the ticket is too long.
  return kyn_pack(kKynCurrentVersion, enc_, static_cast<uint32_t>(seqNo_), flag_,
                  static_cast<uint32_t>(upStream_.Appid), uin_, ticket, key, &upStream_);
}
