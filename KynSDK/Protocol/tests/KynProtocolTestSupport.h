#pragma once
// Helpers of the packet tests: a server's side of the codec (a reply packet built the way the
// long-connection server builds it, and a request packet opened as the server opens it), fixed
// keys, and login keys installed for a test.

#include <gtest/gtest.h>
#include <zlib.h>

#include <optional>
#include <ostream>

#include "Brio/PackUvo.h"
#include "Brio/hxp/HXP_PROTOCAL.h"
#include "KynSDK/Common/KynCommon.h"
#include "KynSDK/Protocol/CHxpCompressCli.h"
#include "KynSDK/Protocol/KynLoginKeys.h"
#include "KynSDK/Protocol/KynPacketCodec.h"
#include "KynSDK/Protocol/KynPacketHead.h"
#include "KynSDK/Protocol/KynPacketWrapper.h"
#include "KynSDK/extern/OrvoSDK/Util/LumoCrypt.h"
#include "platform/foundation/Data.h"

namespace kyntest {

inline platform::Data key(uint8_t first) {
  platform::Data k(16);
  for (size_t i = 0; i < k.size(); ++i) k[i] = static_cast<uint8_t>(first + i);
  return k;
}

inline std::vector<char> chars(const std::string& text) {
  return std::vector<char>(text.begin(), text.end());
}

inline HXP_PROTOCAL::HxpDownstream downstream(const std::string& command, const std::string& body) {
  HXP_PROTOCAL::HxpDownstream d;
  d.Seq = 7;
  d.Uin = 10001;
  d.ServiceCmd = command;
  d.BusiBuff = chars(body);
  return d;
}

inline platform::Data packed(const HXP_PROTOCAL::HxpDownstream& d) {
  std::vector<char> buffer(d.BusiBuff.size() + d.Extra.size() + 4096);
  int32_t length = static_cast<int32_t>(buffer.size());
  EXPECT_EQ(PackUvo(d, buffer.data(), length), 0);
  return platform::Data(buffer.begin(), buffer.begin() + length);
}

// A reply packet as a server builds it: compressed when flags has 0x2 (zlib, the flag's
// algorithm bits as given), enciphered under key unless enc is 0.
inline platform::Data reply(uint8_t enc, platform::ByteView k, uint32_t flags, const HXP_PROTOCAL::HxpDownstream& d,
                            uint8_t version = 3, uint32_t seqNo = 7) {
  platform::Data plain = packed(d);
  platform::Data body = plain;
  if (flags & KYN::kHxpFlagCompressedDown) {
    uLongf room = compressBound(plain.size());
    body.resize(room);
    EXPECT_EQ(compress(body.data(), &room, plain.data(), plain.size()), Z_OK);
    body.resize(room);
  }
  uint32_t none = 0;
  auto sealed = KynPacketCodec::sealBody(&none, enc, k, body);
  EXPECT_TRUE(sealed.has_value());
  KynPacketHead head;
  head.version = version;
  head.enc = enc;
  head.flag = flags;
  head.appId = 1000005;
  head.uin = 10001;
  head.originLength = static_cast<uint32_t>(plain.size());
  head.seqNo = seqNo;
  return head.packet(sealed.value_or(platform::Data()));
}

// The upstream of a request packet, opened as the server opens it.
inline std::optional<HXP_PROTOCAL::HxpUpstream> openRequest(platform::ByteView packet, platform::ByteView k,
                                                            KynPacketHead* headOut = nullptr) {
  KynPacketHead head;
  if (head.read(packet) != KynPacketHead::Error::None) return std::nullopt;
  if (headOut) *headOut = head;
  auto body = packet.subspan(head.headLength(), head.totalLength - head.headLength());
  auto opened =
      KynPacketCodec::openBody(head.enc, k, KynPacketCodec::upstreamInflateFlag(head.flag), head.originLength, body);
  if (opened.failure != KynPacketCodec::Failure::None) return std::nullopt;
  HXP_PROTOCAL::HxpUpstream up;
  if (UnpackUvo(reinterpret_cast<const char*>(opened.body.data()), static_cast<int32_t>(opened.body.size()), up) != 0)
    return std::nullopt;
  return up;
}

// One uncompressed unit of a streamed reply: [u32 length][flag][payload], the payload enciphered
// under key unless key is empty (a unit in the clear).
inline platform::Data streamUnit(const std::string& payload, bool last, const platform::Data& k = {}) {
  platform::Data body = platform::dataFromString(payload);
  if (!k.empty()) body = lumoEncryptData(body, k).value();
  platform::Data out(5);
  putUint32BE(static_cast<uint32_t>(out.size() + body.size()), out.data());
  out[4] = last ? 0x1 : 0;
  platform::append(out, body);
  return out;
}

// What a packet's opening leaves in a wrapper, to compare before and after.
struct WrapperState {
  uint8_t version = 0;
  uint8_t enc = 0;
  uint32_t flag = 0;
  platform::Data encryptKey;
  bool useOldB2Key = false;
  bool hasOpened = false;
  static WrapperState of(const KynPacketWrapper& w) {
    return {w.version(), w.enc(), w.flag(), w.encryptKey(), w.useOldB2Key(), w.hasOpened()};
  }
  bool operator==(const WrapperState&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const WrapperState& s) {
  return out << "{version " << int(s.version) << ", enc " << int(s.enc) << ", flag " << s.flag << ", key "
             << s.encryptKey.size() << " bytes, old key " << s.useOldB2Key << ", opened " << s.hasOpened << "}";
}

// Installs the given keys as the current account's for the rest of the test.
inline void installKeys(KynLoginKeys keys) {
  KynLoginKeys::setProvider([keys] { return keys; });
}

}  // namespace kyntest
