#include <gtest/gtest.h>

#include <algorithm>
#include <zlib.h>

#include "KynSDK/Common/KynCommon.h"
#include "KynSDK/Common/tests/KynTestSupport.h"
#include "KynSDK/Protocol/KynData.h"
#include "KynSDK/Protocol/KynPacketWrapper.h"
#include "KynSDK/Protocol/KynTLVHelper.h"
#include "KynSDK/Protocol/tests/KynProtocolTestSupport.h"
#include "KynSDK/extern/OrvoSDK/Util/LumoCrypt.h"

namespace {

using kyntest::key;

// One unit: [u32 length][flag][u32 inflated length when compressed][payload], the payload
// compressed when asked and then enciphered under key unless key is empty.
platform::Data unit(const platform::Data& payload, bool last, bool compressed, const platform::Data& k) {
  platform::Data body = payload;
  if (compressed) {
    uLongf room = compressBound(payload.size());
    body.resize(room);
    EXPECT_EQ(compress(body.data(), &room, payload.data(), payload.size()), Z_OK);
    body.resize(room);
  }
  if (!k.empty()) body = lumoEncryptData(body, k).value();
  const size_t head = compressed ? 9 : 5;
  platform::Data out(head);
  putUint32BE(static_cast<uint32_t>(head + body.size()), out.data());
  out[4] = static_cast<uint8_t>((last ? 0x1 : 0) | (compressed ? 0x2 : 0));
  if (compressed) putUint32BE(static_cast<uint32_t>(payload.size()), out.data() + 5);
  platform::append(out, body);
  return out;
}

class KynTLVTest : public KynTest {
 protected:
  // A wrapper that opened a streamed reply's head packet under the B2 key.
  KynPacketWrapper opened(uint8_t enc, const platform::Data& k) {
    KynPacketWrapper w(b2, std::nullopt, std::nullopt);
    auto head = kyn_unpack(kyntest::reply(enc, k, 0x18, kyntest::downstream("twyn.cgireq", "")), w);
    EXPECT_TRUE(head);
    return w;
  }
  const platform::Data b2 = key(0x10);
};

TEST_F(KynTLVTest, UnitsOpenPlainOrCompressedUnderTheHeadPacketsKey) {
  platform::Data payload(5000);
  for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<uint8_t>(i % 7);
  auto b2Wrapper = opened(kKynEncB2, b2);
  EXPECT_EQ(b2Wrapper.encryptKey(), b2);
  auto plainWrapper = opened(kKynEncNone, {});
  for (bool compressed : {false, true}) {
    auto got = kyn_unpack_tlv(unit(payload, true, compressed, b2), b2Wrapper);
    ASSERT_TRUE(got) << compressed;
    EXPECT_EQ(*got, payload);
    got = kyn_unpack_tlv(unit(payload, false, compressed, {}), plainWrapper);
    ASSERT_TRUE(got) << compressed;
    EXPECT_EQ(*got, payload);
  }
  // Under another key the unit does not open.
  EXPECT_FALSE(kyn_unpack_tlv(unit(payload, true, false, key(0x40)), b2Wrapper));
}

// A unit is part of the reply whose head packet opened with the wrapper: a wrapper that opened no
// head (a request's starts in mode 0) or only refused ones takes no unit, in the clear or not.
TEST_F(KynTLVTest, UnitsOpenOnlyAfterAHeadOpenedWithTheWrapper) {
  const platform::Data payload = platform::dataFromString("forged piece");
  const platform::Data plainUnit = unit(payload, true, false, {});
  KynPacketWrapper fresh(b2, std::nullopt, std::nullopt);
  fresh.setExpectedEnc(kKynEncB2);
  EXPECT_FALSE(kyn_unpack_tlv(plainUnit, fresh)) << "a fresh wrapper took a unit in the clear";
  EXPECT_FALSE(kyn_unpack_tlv(unit(payload, true, false, b2), fresh));
  // Heads in the clear or under the zero key are refused for a B2 request: its units stay closed.
  for (uint8_t forged : {kKynEncNone, kKynEncWellKnownZeroKey}) {
    auto head =
        kyn_unpack(kyntest::reply(forged, platform::Data(16, 0), 0x18, kyntest::downstream("twyn.cgireq", "")), fresh);
    EXPECT_FALSE(head);
    EXPECT_FALSE(kyn_unpack_tlv(plainUnit, fresh)) << int(forged);
  }
  // The request's own head opens them, under its key only.
  ASSERT_TRUE(kyn_unpack(kyntest::reply(kKynEncB2, b2, 0x18, kyntest::downstream("twyn.cgireq", "")), fresh));
  EXPECT_FALSE(kyn_unpack_tlv(plainUnit, fresh));
  EXPECT_EQ(kyn_unpack_tlv(unit(payload, true, false, b2), fresh), payload);
}

TEST_F(KynTLVTest, ShortEmptyAndOversizeUnitsAreRefused) {
  auto w = opened(kKynEncNone, {});
  const platform::Data payload = platform::dataFromString("piece");
  const platform::Data good = unit(payload, true, true, {});
  auto with = [&](auto change) {
    platform::Data u = good;
    change(u);
    return u;
  };
  const std::pair<const char*, platform::Data> cases[] = {
      {"four bytes", platform::Data(good.begin(), good.begin() + 4)},
      {"length 5, no payload", unit({}, true, false, {})},
      {"shorter than stated", platform::Data(good.begin(), good.end() - 1)},
      {"stated length below its head", with([](platform::Data& u) { putUint32BE(3, u.data()); })},
      {"compressed unit shorter than 9", with([](platform::Data& u) { putUint32BE(7, u.data()); })},
      {"over 512 KiB",
       [] {
         platform::Data u(0x80001, 0);
         putUint32BE(0x80001, u.data());
         return u;
       }()},
      {"inflated length over the cap", with([](platform::Data& u) { putUint32BE(0x7FFFFFFF, u.data() + 5); })},
      {"inflated length too small", with([](platform::Data& u) { putUint32BE(2, u.data() + 5); })},
  };
  for (const auto& [name, bytes] : cases) EXPECT_FALSE(kyn_unpack_tlv(bytes, w)) << name;
  EXPECT_EQ(kyn_unpack_tlv(good, w), payload);
  // A unit followed by more bytes reads as its stated length.
  platform::Data longer = good;
  longer.push_back(0xEE);
  EXPECT_EQ(kyn_unpack_tlv(longer, w), payload);
}

TEST_F(KynTLVTest, AFewCompressedBytesAnnouncedAs16MiBTakeOnlyWhatComesOut) {
  auto w = opened(kKynEncB2, b2);
  const platform::Data payload = platform::dataFromString("small piece");
  platform::Data u = unit(payload, true, true, b2);
  putUint32BE(kKynMaxInflatedLength, u.data() + 5);
  auto got = kyn_unpack_tlv(u, w);
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, payload);
  EXPECT_LT(got->capacity(), 64u * 1024) << "the announced length was allocated up front";
}

TEST_F(KynTLVTest, HelperReadsHeadValuesAndKeepsUnitBuffersForOneStream) {
  const platform::Data streamed = kyntest::reply(kKynEncNone, {}, 0x18, kyntest::downstream("c", ""), 3, 0x0A0B0C0D);
  const platform::Data whole = kyntest::reply(kKynEncNone, {}, 0x08, kyntest::downstream("c", ""), 3, 5);
  KynTLVHelper helper;
  helper.updateKynFlag(whole.data(), whole.size());
  EXPECT_FALSE(helper.isTLVMode());
  helper.updateKynFlag(streamed.data(), streamed.size());
  EXPECT_TRUE(helper.isTLVMode());
  helper.updateKynFlag(whole.data(), whole.size());
  EXPECT_TRUE(helper.isTLVMode()) << "never cleared by a packet without the bit";
  helper.updateVersionSeqno(streamed.data(), streamed.size());
  EXPECT_EQ(helper.version(), 3);
  EXPECT_EQ(helper.seqno(), 0x0A0B0C0D);
  // Too short to hold the seqNo: the seqNo stays and the reason is logged.
  helper.updateVersionSeqno(whole.data(), 30);
  helper.updateVersionSeqno(whole.data(), 20);
  EXPECT_EQ(helper.seqno(), 0x0A0B0C0D);
  const std::string log = loggedText();
  EXPECT_NE(log.find("updateSeqno, dataLen 30 < seqOffset 32"), std::string::npos) << log;
  EXPECT_NE(log.find("updateSeqno, dataLen 20 < b2LenOffset 26"), std::string::npos) << log;

  EXPECT_EQ(helper.packetBuf(), nullptr);
  helper.readyForReceive();
  ASSERT_NE(helper.packetBuf(), nullptr);
  // The unit buffer holds what the heads tell, not the longest unit allowed: a stream of small
  // units takes no 512 KiB block (mapped and faulted in afresh for every reply, then zeroed at every
  // unit), and grows zeroed up to the bound.
  EXPECT_LT(helper.packetBufSize(), 0x80000u);
  EXPECT_FALSE(helper.isTLVMode());
  const uint8_t unitHead[5] = {0, 0, 0, 9, 1};
  std::copy(unitHead, unitHead + 5, helper.lenBuf());
  helper.updateTLVFlag(unitHead[4]);
  helper.setILenToRead(9);
  EXPECT_GE(helper.packetBufSize(), 9u);
  EXPECT_LT(helper.packetBufSize(), 0x80000u);
  helper.didRecvLen();
  EXPECT_TRUE(helper.isTailTLV());
  EXPECT_EQ(helper.tlvNum(), 1);
  EXPECT_EQ(helper.iLenHaveRead(), 5);
  EXPECT_TRUE(std::equal(unitHead, unitHead + 5, helper.packetBuf()));
  helper.readyForNext();
  EXPECT_EQ(helper.iLenToRead(), 5);
  EXPECT_EQ(helper.tlvflag(), 0);
  EXPECT_EQ(helper.packetBuf()[3], 0);
  EXPECT_EQ(helper.tlvNum(), 1);
  helper.setILenToRead(0x1000);
  ASSERT_GE(helper.packetBufSize(), 0x1000u);
  EXPECT_TRUE(std::all_of(helper.packetBuf(), helper.packetBuf() + 0x1000, [](uint8_t b) { return b == 0; }));
  helper.setILenToRead(0x7fffffff);
  EXPECT_EQ(helper.packetBufSize(), 0x80000u);
  helper.didRecvAllTLV();
  EXPECT_EQ(helper.packetBuf(), nullptr);
  EXPECT_EQ(helper.lenBuf(), nullptr);
}

TEST_F(KynTLVTest, ReceivedDataDescribesItself) {
  const uint8_t bytes[] = {1, 2, 3};
  auto d = KynData::dataWithBytes(bytes, 3, 42, false, KynData::kTypeUnit, 2);
  d->setIsTlvMode(true);
  EXPECT_EQ(d->data(), platform::Data(bytes, bytes + 3));
  const std::string text = d->description();
  EXPECT_EQ(text.rfind("<KynData: 0x", 0), 0u) << text;
  EXPECT_NE(text.find(">, data len 3, seqno 42, isTail 0, type 1, tlvmode 1"), std::string::npos) << text;
}

}  // namespace
