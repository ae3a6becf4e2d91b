/*
 * Exercises kyn_pack, which lays out a request packet's head and enciphered body, and kyn_unpack,
 * which opens a reply through a KynPacketWrapper holding the B2, ST and previous B2 keys. A
 * wrapper records the mode, flags, version and key of the reply it opened and whether it switched
 * to the previous B2 key. A wrapper told which mode its request went out under refuses replies in
 * other modes. The tests compare packets against a packed upstream and cover the head's byte
 * layout, every mode with and without compression, refused arguments, malformed packets, the
 * previous-key retry, state left untouched by packets that fail, and the shorter heads of versions
 * 1 and 2.
 */
#include <gtest/gtest.h>

#include "Brio/PackUvo.h"
#include "KynSDK/Common/tests/KynTestSupport.h"
#include "KynSDK/Protocol/KynPacketHead.h"
#include "KynSDK/Protocol/KynPacketWrapper.h"
#include "KynSDK/Protocol/KynTLVHelper.h"
#include "KynSDK/Protocol/tests/KynProtocolTestSupport.h"
#include "KynSDK/extern/OrvoSDK/Util/LumoCrypt.h"

namespace {

using kyntest::chars;
using kyntest::key;

// Every field has a fixed value and BusiBuff holds the given text, so two upstreams built from the
// same text compare equal.
HXP_PROTOCAL::HxpUpstream upstream(const std::string& body) {
  HXP_PROTOCAL::HxpUpstream up;
  up.Seq = 0x01020304;
  up.Appid = 1000005;
  up.Uin = 10001;
  up.Xua = "V1_IPH_TWHM";
  up.ServiceCmd = "twyn.cgireq";
  up.DeviceInfo = "model=x86";
  up.BusiBuff = chars(body);
  return up;
}

// Packs an upstream into a buffer sized to its body plus 4096 bytes. The result is what a packet's
// uncompressed length and deciphered body are compared with.
platform::Data packedUpstream(const HXP_PROTOCAL::HxpUpstream& up) {
  std::vector<char> buffer(up.BusiBuff.size() + 4096);
  int32_t length = static_cast<int32_t>(buffer.size());
  EXPECT_EQ(PackUvo(up, buffer.data(), length), 0);
  return platform::Data(buffer.begin(), buffer.begin() + length);
}

// 600 repeated letters make the body compress well, so compressed packets come out shorter than
// the plain packed body.
const std::string kBody = std::string(600, 'x') + "end";

class KynPacketTest : public KynTest {
 protected:
  // Three different keys, so a packet opened under the wrong one fails. The wrapper takes them in
  // the order B2, ST, previous B2.
  const platform::Data b2 = key(0x10);
  const platform::Data oldB2 = key(0x20);
  const platform::Data st = key(0x30);
  KynPacketWrapper wrapper{b2, st, oldB2};
};

TEST_F(KynPacketTest, HeadFieldsSitAtTheirOffsets) {
  const auto up = upstream(kBody);
  const platform::Data ticket = platform::dataFromString("B2TICKET");
  // Arguments in order: version 3, mode B2, sequence 0x01020304, flags 0x10, app id, uin, ticket,
  // key and upstream.
  auto packet = kyn_pack(3, kKynEncB2, 0x01020304, 0x10, 1000005, 0x0000000100002711ull, ticket, b2, &up);
  ASSERT_TRUE(packet);
  const platform::Data plain = packedUpstream(up);
  const uint32_t total = static_cast<uint32_t>(packet->size());
  const uint32_t origin = static_cast<uint32_t>(plain.size());
  // clang-format off
  const platform::Data expected = {
      'k', 'y', 'n', 0,                                            // 0  magic
      uint8_t(total >> 24), uint8_t(total >> 16), uint8_t(total >> 8), uint8_t(total),  // 4  total length
      3,                                                           // 8  version
      1,                                                           // 9  encryption mode
      0x00, 0x00, 0x10, 0x10,                                      // 10 flags: 0x10 | 0x1000
      0x00, 0x0F, 0x42, 0x45,                                      // 14 app id 1000005
      0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x27, 0x11,              // 18 uin
      0x00, 0x08,                                                  // 26 ticket length
      'B', '2', 'T', 'I', 'C', 'K', 'E', 'T',                      // 28 ticket
      uint8_t(origin >> 24), uint8_t(origin >> 16), uint8_t(origin >> 8), uint8_t(origin),  // 36 uncompressed length
      0x01, 0x02, 0x03, 0x04,                                      // 40 seqNo
  };
  // clang-format on
  ASSERT_GT(packet->size(), expected.size());
  // The mode byte reads 1 for kKynEncB2, and the stored flags gain 0x1000 over the 0x10 passed.
  // The uncompressed length is the packed upstream's size even though nothing was compressed.
  EXPECT_EQ(platform::Data(packet->begin(), packet->begin() + expected.size()), expected);
  // With an 8-byte ticket the version 3 head is 36 + 8 = 44 bytes, so the body starts at offset
  // 44.
  EXPECT_EQ(KynPacketHead::headLengthFor(3, 8), 44u);
  // The body is the packed upstream enciphered under the B2 key.
  platform::Data body(packet->begin() + 44, packet->end());
  // Nothing was compressed, so the enciphered length is exactly what LumoEncryptLength gives for
  // the plain size.
  EXPECT_EQ(body.size(), static_cast<size_t>(LumoEncryptLength(static_cast<int32_t>(plain.size()))));
  platform::Data out(body.size());
  int32_t length = static_cast<int32_t>(out.size());
  ASSERT_TRUE(ze_symmetry_decrypt2(body.data(), static_cast<int32_t>(body.size()), b2.data(), out.data(), &length));
  EXPECT_EQ(platform::Data(out.begin(), out.begin() + length), plain);
}

TEST_F(KynPacketTest, RequestsOpenOnTheServerSideInEveryMode) {
  const auto up = upstream(kBody);
  struct Case {
    uint8_t enc;
    platform::Data key;
    platform::Data ticket;
  };
  const Case cases[] = {{kKynEncNone, {}, {}},
                        {kKynEncB2, b2, platform::dataFromString("B2")},
                        {kKynEncWellKnownZeroKey, platform::Data(16, 0), {}},
                        {kKynEncST, st, platform::dataFromString("STTICKET")}};
  for (const auto& c : cases) {
    for (uint32_t flags : {0x0u, 0x9u}) {
      SCOPED_TRACE(testing::Message() << "mode " << int(c.enc) << " flags " << flags);
      auto packet = kyn_pack(3, c.enc, 5, flags, 1000005, 10001, c.ticket, c.key, &up);
      ASSERT_TRUE(packet);
      KynPacketHead head;
      // Mode 0 has no key, but the opener still takes one, so 16 zero bytes are passed.
      auto opened = kyntest::openRequest(*packet, c.key.empty() ? platform::Data(16, 0) : c.key, &head);
      ASSERT_TRUE(opened);
      EXPECT_EQ(*opened, up);
      // kyn_pack adds 0x1000 to whatever flags it is given.
      EXPECT_EQ(head.flag, flags | 0x1000);
      EXPECT_EQ(head.ticket, c.ticket);
      EXPECT_EQ(head.originLength, packedUpstream(up).size());
      // Flags 0x9 include bit 0x1, and the 600-letter body shrinks enough that the whole packet,
      // head included, is smaller than the plain body.
      if (flags & 1) {
        EXPECT_LT(packet->size(), packedUpstream(up).size()) << "compressed";
      }
    }
  }
}

TEST_F(KynPacketTest, BodyThatCannotBeCompressedGoesPlainWithTheBitCleared) {
  const auto up = upstream(kBody);
  // Bit 0x1 with an algorithm other than zlib: compression fails.
  auto packet = kyn_pack(3, kKynEncB2, 5, 0x5, 1, 1, platform::dataFromString("B2"), b2, &up);
  ASSERT_TRUE(packet);
  KynPacketHead head;
  auto opened = kyntest::openRequest(*packet, b2, &head);
  ASSERT_TRUE(opened);
  EXPECT_EQ(*opened, up);
  EXPECT_EQ(head.flag & 0x1, 0u);
  // Bit 0x1 is cleared and 0x1000 added: 0x5 becomes 0x4, then 0x1004. The body still opens as
  // sent.
  EXPECT_EQ(head.flag, 0x1004u);
}

TEST_F(KynPacketTest, HeadOnlyPacketAndRefusedArguments) {
  const platform::Data ticket(10, 7);
  auto packet = kyn_pack(3, kKynEncB2, 9, 0, 1, 2, ticket, b2, nullptr);
  ASSERT_TRUE(packet);
  // With no upstream the packet is a 36-byte version 3 head plus the 10-byte ticket, so the total
  // reads 46 and the uncompressed length 0.
  EXPECT_EQ(packet->size(), 36u + 10u);
  KynPacketHead head;
  ASSERT_EQ(head.read(*packet), KynPacketHead::Error::None);
  EXPECT_EQ(head.totalLength, 46u);
  EXPECT_EQ(head.originLength, 0u);
  EXPECT_EQ(head.seqNo, 9u);
  // An empty body unpacks to nothing.
  EXPECT_EQ(kyn_unpack(*packet, wrapper), nullptr);

  const auto up = upstream("x");
  // A 15-byte key is one short of 16, and a 70000-byte ticket does not fit the head's 2-byte
  // length field.
  EXPECT_FALSE(kyn_pack(3, kKynEncB2, 1, 0, 1, 1, ticket, platform::Data(15, 1), &up)) << "short key";
  EXPECT_FALSE(kyn_pack(3, kKynEncB2, 1, 0, 1, 1, platform::Data(70000, 1), b2, &up)) << "ticket over 16 bits";
  EXPECT_TRUE(kyn_pack(3, kKynEncNone, 1, 0, 1, 1, {}, {}, &up)) << "mode 0 needs no key";
}

TEST_F(KynPacketTest, RepliesUnpackInEveryModeCompressedAndPlain) {
  const auto d = kyntest::downstream("twyn.cgireq", kBody);
  struct Case {
    uint8_t enc;
    platform::Data key;
  };
  // Modes 0 and 2 pair with 16 zero bytes, modes 1 and 3 with the B2 and ST keys. Each opened
  // wrapper reports the packet's mode, flags and version and the key that opened it, and none
  // needed the previous B2 key.
  for (const auto& c : {Case{0, platform::Data(16, 0)}, Case{1, b2}, Case{2, platform::Data(16, 0)}, Case{3, st}}) {
    for (uint32_t flags : {0x8u, 0xAu, 0x1Au}) {
      SCOPED_TRACE(testing::Message() << "mode " << int(c.enc) << " flags " << flags);
      KynPacketWrapper w(b2, st, oldB2);
      auto out = kyn_unpack(kyntest::reply(c.enc, c.key, flags, d), w);
      ASSERT_TRUE(out);
      EXPECT_EQ(*out, d);
      EXPECT_EQ(w.enc(), c.enc);
      EXPECT_EQ(w.flag(), flags);
      EXPECT_EQ(w.version(), 3);
      EXPECT_EQ(w.encryptKey(), c.key);
      EXPECT_FALSE(w.useOldB2Key());
    }
  }
  // A compressed body whose head lacks bit 0x2 is not inflated, so it does not read.
  platform::Data compressedReply = kyntest::reply(0, {}, 0xA, d);
  // Byte 13 is the lowest flag byte. Setting it to 0x08 takes 0xA down to 0x8, which drops bit 0x2
  // while the body stays compressed.
  compressedReply[13] = 0x08;
  EXPECT_EQ(kyn_unpack(compressedReply, wrapper), nullptr);
}

TEST_F(KynPacketTest, PreviousB2KeyOpensOnTheSecondAttemptOnly) {
  const auto d = kyntest::downstream("kyn.heartbeat", "push");
  // The reply is enciphered under the previous B2 key. The current key fails first, the retry
  // under oldB2 opens it, and the wrapper switches to that key.
  auto out = kyn_unpack(kyntest::reply(kKynEncB2, oldB2, 0x8, d), wrapper);
  ASSERT_TRUE(out);
  EXPECT_EQ(*out, d);
  EXPECT_TRUE(wrapper.useOldB2Key());
  EXPECT_EQ(wrapper.encryptKey(), oldB2);
  // The exchange keeps to the previous key for what follows.
  EXPECT_TRUE(kyn_unpack(kyntest::reply(kKynEncB2, oldB2, 0xA, d), wrapper));
  // Once switched, this wrapper no longer opens a reply under the current B2 key.
  EXPECT_FALSE(kyn_unpack(kyntest::reply(kKynEncB2, b2, 0x8, d), wrapper));

  KynPacketWrapper fresh(b2, st, oldB2);
  // Under a key nobody holds, both keys are tried, so this also logs a retry, making two in the
  // log below.
  EXPECT_EQ(kyn_unpack(kyntest::reply(kKynEncB2, key(0x77), 0x8, d), fresh), nullptr);
  EXPECT_FALSE(fresh.useOldB2Key()) << "a packet that opened under neither key changes nothing";
  const std::string log = loggedText();
  size_t retries = 0;
  for (size_t at = log.find("try old b2 key"); at != std::string::npos; at = log.find("try old b2 key", at + 1))
    ++retries;
  EXPECT_EQ(retries, 2u) << "one retry for each of the two exchanges that needed it";
  EXPECT_NE(log.find("unpack uvo error : -1"), std::string::npos);
}

// Someone on the path can put any packet under a request's number; one that does not open leaves
// the request's wrapper as it was, so the real reply still opens under the current key.
TEST_F(KynPacketTest, APacketThatDoesNotOpenLeavesTheWrapperAsItWas) {
  const auto d = kyntest::downstream("twyn.cgireq", "real");
  const platform::Data good = kyntest::reply(kKynEncB2, b2, 0x8, d);
  auto with = [&](auto change) {
    platform::Data p = good;
    change(p);
    return p;
  };
  // Every case must be refused by a wrapper expecting mode B2: a foreign key, modes 0 and 2 with
  // bit 0x10, an ST reply, an unknown mode byte, a flipped body bit, a total larger than the data,
  // and a head without a body.
  const std::pair<const char*, platform::Data> cases[] = {
      {"mode 1 under a key nobody holds", kyntest::reply(kKynEncB2, key(0x77), 0x18, d)},
      {"mode 0, units announced", kyntest::reply(kKynEncNone, {}, 0x18, d)},
      {"mode 2, units announced", kyntest::reply(kKynEncWellKnownZeroKey, platform::Data(16, 0), 0x18, d)},
      {"mode 3", kyntest::reply(kKynEncST, st, 0x8, d, 2)},
      {"unknown mode", with([](platform::Data& p) { p[9] = 5; })},
      {"corrupt body", with([](platform::Data& p) { p[60] ^= 0x40; })},
      {"total beyond the bytes held", with([](platform::Data& p) { p[4] = 0x01; })},
      {"head alone", *kyn_pack(3, kKynEncB2, 7, 0x10, 1, 10001, {}, b2, nullptr)},
  };
  // The loop runs on a fresh wrapper and on one that already opened a version 2 compressed reply,
  // so state is shown unchanged both from defaults and from recorded values.
  for (bool openedBefore : {false, true}) {
    KynPacketWrapper w(b2, st, oldB2);
    w.setExpectedEnc(kKynEncB2);
    if (openedBefore) {
      ASSERT_TRUE(kyn_unpack(kyntest::reply(kKynEncB2, b2, 0xA, d, 2), w));
    }
    const auto before = kyntest::WrapperState::of(w);
    for (const auto& [name, packet] : cases) {
      EXPECT_EQ(kyn_unpack(packet, w), nullptr) << name;
      EXPECT_EQ(kyntest::WrapperState::of(w), before) << name << (openedBefore ? ", after a reply" : "");
    }
    auto real = kyn_unpack(good, w);
    ASSERT_TRUE(real);
    EXPECT_EQ(*real, d);
    // After the good reply the state is version 3, mode B2, flags 0x8, the current B2 key and no
    // switch to the previous key, whatever came before.
    EXPECT_EQ(kyntest::WrapperState::of(w), (kyntest::WrapperState{3, kKynEncB2, 0x8, b2, false, true}));
  }
}

TEST_F(KynPacketTest, MissingOrShortKeysGiveNothingWithoutDeciphering) {
  const auto d = kyntest::downstream("x", "y");
  // Without keys neither the ST nor the B2 reply opens, and with no previous B2 key there is no
  // retry either.
  KynPacketWrapper noKeys(std::nullopt, std::nullopt, std::nullopt);
  EXPECT_EQ(kyn_unpack(kyntest::reply(kKynEncST, st, 0x8, d), noKeys), nullptr);
  EXPECT_EQ(kyn_unpack(kyntest::reply(kKynEncB2, b2, 0x8, d), noKeys), nullptr);
  EXPECT_FALSE(noKeys.useOldB2Key()) << "no key: no retry";
  // 15 and 8 bytes are both below 16, so these keys are refused as if missing.
  KynPacketWrapper shortKeys(platform::Data(15, 1), platform::Data(8, 1), std::nullopt);
  EXPECT_EQ(kyn_unpack(kyntest::reply(kKynEncST, st, 0x8, d), shortKeys), nullptr);
  EXPECT_EQ(kyn_unpack(kyntest::reply(kKynEncB2, b2, 0x8, d), shortKeys), nullptr);
  // Keys longer than 16 bytes count with their first 16.
  platform::Data longSt = st;
  longSt.push_back(0xFF);
  KynPacketWrapper longKeys(std::nullopt, longSt, std::nullopt);
  EXPECT_TRUE(kyn_unpack(kyntest::reply(kKynEncST, st, 0x8, d), longKeys));
  const std::string log = loggedText();
  EXPECT_NE(log.find("ST key is NULL."), std::string::npos);
  EXPECT_NE(log.find("B2 key is NULL."), std::string::npos);
}

TEST_F(KynPacketTest, MalformedPacketsAreRefused) {
  const auto d = kyntest::downstream("x", kBody);
  const platform::Data good = kyntest::reply(kKynEncB2, b2, 0xA, d);
  struct Case {
    const char* name;
    platform::Data packet;
    const char* log;  // nullptr: nothing logged
  };
  auto with = [&](auto change) {
    platform::Data p = good;
    change(p);
    return p;
  };
  // In a reply without a ticket the magic is at 0-3, total length at 4-7, mode at 9, flags at
  // 10-13 and the uncompressed length from 28. Setting 0x7F there puts the length far over the
  // cap, and 0xFF makes it negative as a signed value. Byte 60 lies in the body.
  const Case cases[] = {
      {"four bytes", platform::Data(good.begin(), good.begin() + 4), nullptr},
      {"third magic byte", with([](platform::Data& p) { p[2] = 'm'; }), "Invalid Kyn packet."},
      {"cut inside the head", platform::Data(good.begin(), good.begin() + 30), "the header length error!"},
      {"total below the head", with([](platform::Data& p) { p[4] = p[5] = p[6] = 0, p[7] = 20; }),
       "the header length error!"},
      {"total beyond the bytes held", with([](platform::Data& p) { p[4] = 0x01; }), "the packet length error!"},
      {"uncompressed length over the cap", with([](platform::Data& p) { p[28] = 0x7F; }), "The original packet len"},
      {"negative uncompressed length", with([](platform::Data& p) { p[28] = 0xFF; }), "The original packet len"},
      {"unknown mode", with([](platform::Data& p) { p[9] = 5; }), "Unkown encryt mode."},
      {"corrupt body", with([](platform::Data& p) { p[60] ^= 0x40; }), "unpack uvo error"},
  };
  for (const auto& c : cases) {
    // Only log text written during this case is compared, by skipping whatever was logged before.
    const size_t before = loggedText().size();
    KynPacketWrapper w(b2, st, oldB2);
    EXPECT_EQ(kyn_unpack(c.packet, w), nullptr) << c.name;
    const std::string log = loggedText().substr(before);
    if (c.log) {
      EXPECT_NE(log.find(c.log), std::string::npos) << c.name << "\n" << log;
    } else {
      EXPECT_EQ(log, "") << c.name;
    }
  }
  // Bytes after the stated total are not part of the packet.
  platform::Data longer = good;
  longer.insert(longer.end(), 10, 0xAB);
  // Ten bytes beyond the stated total are ignored and the packet still opens. Empty input gives
  // nothing.
  EXPECT_TRUE(kyn_unpack(longer, wrapper));
  EXPECT_EQ(kyn_unpack(platform::Data(), wrapper), nullptr);
}

TEST_F(KynPacketTest, ReplyInAnotherModeThanItsRequestIsRefused) {
  const auto d = kyntest::downstream("kyn.heartbeat", "configuration");
  // A B2 request; a forged reply under the zero key or unenciphered must not be believed.
  for (uint8_t forged : {kKynEncNone, kKynEncWellKnownZeroKey, kKynEncST}) {
    KynPacketWrapper w(b2, st, oldB2);
    w.setExpectedEnc(kKynEncB2);
    // The ST forgery uses the real ST key and the others use zero keys. Each is refused only
    // because the wrapper expects B2.
    EXPECT_EQ(kyn_unpack(kyntest::reply(forged, forged == kKynEncST ? st : platform::Data(16, 0), 0x8, d), w), nullptr)
        << int(forged);
  }
  KynPacketWrapper w(b2, st, oldB2);
  w.setExpectedEnc(kKynEncB2);
  EXPECT_TRUE(kyn_unpack(kyntest::reply(kKynEncB2, b2, 0x8, d), w));
  // The refusal of the mode 0 forgery names both the mode received and the one expected.
  EXPECT_NE(loggedText().find("Unexpected encryt mode 0, the request went out under 1."), std::string::npos);
  // The current account's keys, expecting a mode.
  kyntest::installKeys(KynLoginKeys{std::nullopt, b2, std::nullopt, std::nullopt, st, std::nullopt});
  // forRequest takes the account's keys and expects the given mode. An ST reply therefore opens,
  // and a B2 one does not, though the B2 key is held.
  auto forRequest = KynPacketWrapper::forRequest(kKynEncST);
  EXPECT_EQ(forRequest->gtkey_b2(), b2);
  EXPECT_TRUE(kyn_unpack(kyntest::reply(kKynEncST, st, 0x8, d), *forRequest));
  EXPECT_FALSE(kyn_unpack(kyntest::reply(kKynEncB2, b2, 0x8, d), *forRequest));
}

TEST_F(KynPacketTest, OlderVersionsLayTheHeadOutShorter) {
  const auto d = kyntest::downstream("x", kBody);
  // For a 5-byte ticket the head shrinks by 4 bytes with each older version: 41, 37, 33.
  EXPECT_EQ(KynPacketHead::headLengthFor(1, 5), 33u);
  EXPECT_EQ(KynPacketHead::headLengthFor(2, 5), 37u);
  EXPECT_EQ(KynPacketHead::headLengthFor(3, 5), 41u);
  // Version 1 has no uncompressed length, so only a plain body reads.
  platform::Data v1 = kyntest::reply(kKynEncB2, b2, 0x8, d, 1);
  platform::Data v2 = kyntest::reply(kKynEncB2, b2, 0xA, d, 2);
  KynPacketHead h1, h2;
  ASSERT_EQ(h1.read(v1), KynPacketHead::Error::None);
  ASSERT_EQ(h2.read(v2), KynPacketHead::Error::None);
  // With no ticket the heads are 28 and 32 bytes, 8 and 4 less than version 3's 36.
  EXPECT_EQ(h1.headLength(), 28u);
  EXPECT_EQ(h2.headLength(), 32u);
  KynPacketWrapper w1(b2, st, oldB2), w2(b2, st, oldB2);
  auto o1 = kyn_unpack(v1, w1);
  auto o2 = kyn_unpack(v2, w2);
  ASSERT_TRUE(o1);
  ASSERT_TRUE(o2);
  EXPECT_EQ(*o1, d);
  EXPECT_EQ(*o2, d);
  EXPECT_EQ(w1.version(), 1);
  EXPECT_EQ(w2.version(), 2);
  KynTLVHelper helper;
  helper.setSeqno(99);
  // The helper reads version 2 from the packet, and its seqno becomes 0 in place of the 99 set
  // before. A version 2 head is four bytes short of version 3's and carries no sequence number.
  helper.updateVersionSeqno(v2.data(), v2.size());
  EXPECT_EQ(helper.version(), 2);
  EXPECT_EQ(helper.seqno(), 0);
}

}  // namespace
