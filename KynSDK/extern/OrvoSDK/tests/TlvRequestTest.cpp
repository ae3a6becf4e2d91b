/*
 * Checks the byte layout that each request TLV class writes from its setters, and the TLVs that
 * OrvoTlvFactory builds from the platform facts. Each case builds a TLV through its setters,
 * encodes it into an empty buffer, and compares the hex string with an expected wire form, split
 * into one quoted group per field. The wire form is a two-byte tag and then, for most kinds, a
 * two-byte body length. Other tests cover lengths that stay fixed whatever a field holds, text cut
 * to 32 bytes, the ten-slot app id list, and a value too long for the 16-bit length field.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlvFactory.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv_0x100.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv_0x107.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv_0x116.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv_0x123.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv_0x124.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv_0x127.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv_0x128.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv_0x141.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv_0x142.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv_0x147.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv_0x18.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv_0x2.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv_Buff.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv_String.h"
#include "KynSDK/extern/OrvoSDK/tests/FakePlatformFacts.h"

namespace {

// The wire tables below keep one TLV to a line.
// clang-format off

using platform::Data;

Data bytes(const std::string& text) {
  return platform::dataFromString(text);
}

// Encodes into a fresh buffer and records a failure unless encode returns 0. The hex of whatever
// was written is still returned, so a failed encode also shows up as a mismatched string.
std::string encodeHex(OrvoTlv& tlv) {
  Data out;
  EXPECT_EQ(tlv.encode(out), 0);
  return platform::hexString(out);
}

// Every request kind as the protocol engine or the facade fills it, and its exact wire form.
TEST(OrvoRequestTlv, Encodings) {
  // The make lambda builds a new TLV for each run, so no setter state leaks from one case into the
  // next.
  struct Case {
    const char* name;
    std::function<std::shared_ptr<OrvoTlv>()> make;
    std::string hex;
  };
  const Case cases[] = {
      {"0x18 ping: length 22, fields in order",
       [] {
         // Body length 0x16 = 22 is 2 (ping version) + 4 (SSO version) + 4 (app id) + 4 (client
         // version) + 4 (uin) + 2 + 2 trailing zero fields. The expected uin group 0001e240 is
         // 123456 in hex.
         auto t = std::make_shared<OrvoTlv_0x18>();
         t->setWPingVer(0);
         t->setDwSSOVer(4);
         t->setDwAppID(0x2001);
         t->setDwAppClientVer(0x01020304);
         t->setDwUin(123456);
         return t;
       },
       "0018" "0016" "0000" "00000004" "00002001" "01020304" "0001e240" "0000" "0000"},
      {"0x100: the sub-app id comes before the client version",
       [] {
         // The body is five 4-byte fields after a 2-byte zero, 2 + 20 = 22. The sub-app id (1) is
         // written between the app id (0x10) and the client version.
         auto t = std::make_shared<OrvoTlv_0x100>();
         t->setDwSSOVer(4);
         t->setDwAppID(0x10);
         t->setDwSubAppID(1);
         t->setDwAppClientVer(0x01000000);
         // 0xC0 | 0x2 gives 0xc2, the last group of the expected hex.
         t->setDwGetSig(0xC0 | 0x2);
         return t;
       },
       "0100" "0016" "0000" "00000004" "00000010" "00000001" "01000000" "000000c2"},
      {"0x107: length 6, size 0",
       [] {
         // The 6-byte body is picture type (2), capture type (1), a zero picture size (2) and
         // return type (1). The picture size is never set here, so it is written as 0000.
         auto t = std::make_shared<OrvoTlv_0x107>();
         t->setWPicType(1);
         t->setCCapType(1);
         t->setCPicRetType(1);
         return t;
       },
       "0107" "0006" "0001" "01" "0000" "01"},
      {"0x116 as first filled: length 10, no ids",
       [] {
         // With no ids the body is 1 + 4 (bitmap 0x7c) + 4 (app sig, here 0) + 1 (id count 0) = 10
         // bytes.
         auto t = std::make_shared<OrvoTlv_0x116>();
         t->setDwMiscBitmap(0x7C);
         return t;
       },
       "0116" "000a" "00" "0000007c" "00000000" "00"},
      {"0x116 with three ids in index order: length 22",
       [] {
         auto t = std::make_shared<OrvoTlv_0x116>();
         t->setDwMiscBitmap(0x7C);
         t->setDwGetAppSig(0x40);
         t->setAdwAppidList(0x11, 0);
         t->setAdwAppidList(0x22, 1);
         t->setAdwAppidList(0x33, 2);
         // Index 10 is past the ten slots, so 0x99 never appears in the output. The count of 3
         // then writes the first three slots: 10 + 3 * 4 = 22 = 0x16.
         t->setAdwAppidList(0x99, 10);  // no slot 10: ignored
         t->setCAppidNum(3);
         return t;
       },
       "0116" "0016" "00" "0000007c" "00000040" "03" "00000011" "00000022" "00000033"},
      {"0x2: a 4-letter code and a 4-byte ticket give length 14",
       [] {
         // The body is 2 (sig version) + 2 + 4 (code "abcd") + 2 + 4 (ticket) = 14 = 0x0e. Each
         // variable field carries its own 2-byte length.
         auto t = std::make_shared<OrvoTlv_0x2>();
         t->setWPicSigVer(2);
         t->setSCode("abcd");
         t->setAcEncryptKey(Data{1, 2, 3, 4});
         return t;
       },
       "0002" "000e" "0002" "0004" "61626364" "0004" "01020304"},
      {"0x2: an empty code gives length 6 plus the ticket",
       [] {
         // No code is set, so its length field is 0000 and no code bytes follow: 2 + 2 + 2 + 1
         // ticket byte = 7.
         auto t = std::make_shared<OrvoTlv_0x2>();
         t->setWPicSigVer(2);
         t->setAcEncryptKey(Data{9});
         return t;
       },
       "0002" "0007" "0002" "0000" "0001" "09"},
      {"0x2: the code length counts characters, and that many bytes follow",
       [] {
         auto t = std::make_shared<OrvoTlv_0x2>();
         t->setWPicSigVer(2);
         // The code length is written as 2 (characters), and exactly two bytes follow, c3 a9, so
         // the z is not sent. With no ticket the body is 2 + 2 + 2 + 2 = 8.
         t->setSCode("\xc3\xa9z");  // two characters, three bytes
         return t;
       },
       "0002" "0008" "0002" "0002" "c3a9" "0000"},
      {"0x123 ends with the time and 00 00",
       [] {
         // Each of the four byte fields is written as a 2-byte length and its bytes. That gives 3
         // + 4 + 3 + 5, plus 4 for the time and 2 for the trailing zeros: 21 = 0x15.
         auto t = std::make_shared<OrvoTlv_0x123>();
         t->setG(Data{2});
         t->setN(Data{0x01, 0x00});
         t->setY(Data{0x7f});
         t->setX(Data{0x12, 0x34, 0x56});
         // 1500 is written as 000005dc.
         t->setDwCalTime(1500);
         return t;
       },
       "0123" "0015" "0001" "02" "0002" "0100" "0001" "7f" "0003" "123456" "000005dc" "0000"},
      {"0x127: version, code, random data",
       [] {
         // No version is set, so it is written as 0000. The body is 2 + 2 + 6 (the six digits) + 2
         // + 2 (random bytes) = 14 = 0x0e.
         auto t = std::make_shared<OrvoTlv_0x127>();
         t->setMsgCode("123456");
         t->setRandData(Data{0xaa, 0xbb});
         return t;
       },
       "0127" "000e" "0000" "0006" "313233343536" "0002" "aabb"},
      {"0x141: carrier and host type, reserved 0",
       [] {
         auto t = std::make_shared<OrvoTlv_0x141>();
         // The body is 2 (zero) + 2 + 7 (carrier text) + 2 (net type 20 = 0x14) + 2 (reserved) =
         // 15 = 0x0f.
         t->setSOperator("Unknown");
         t->setWNetType(20);
         t->setWResvLen(7);  // the encoder writes 0 whatever it held
         return t;
       },
       "0141" "000f" "0000" "0007" "556e6b6e6f776e" "0014" "0000"},
      {"0x142: identifier as given",
       [] {
         // The 13-byte identifier follows a 2-byte zero and its own 2-byte length: 2 + 2 + 13 = 17
         // = 0x11.
         auto t = std::make_shared<OrvoTlv_0x142>();
         t->setSIdentifier("com.twyn.home");
         return t;
       },
       "0142" "0011" "0000" "000d" "636f6d2e7477796e2e686f6d65"},
      {"0x112: the account name's UTF-8 bytes",
       [] {
         // A string TLV has no inner length field: the tag's length is the UTF-8 byte count, 3 + 1
         // = 4.
         auto t = std::make_shared<OrvoTlv_String>(0x112);
         t->setSString(
             "\xe5\xb0\x8f"
             "a");
         return t;
       },
       "0112" "0004" "e5b08f61"},
      {"byte buffer with empty bytes: tag then 00 00", [] { return std::make_shared<OrvoTlv_Buff>(0x104); },
       "0104" "0000"},
      {"byte buffer: the bytes unchanged",
       [] {
         // A buffer TLV writes its bytes as the body, with the tag's length as their count.
         auto t = std::make_shared<OrvoTlv_Buff>(0x10a);
         t->setAcSigBuff(Data{0xde, 0xad});
         return t;
       },
       "010a" "0002" "dead"},
      {"plain TLV: the tag alone, no length", [] { return OrvoTlv::initWithTag(0x200); }, "0200"},
  };
  // c.name is streamed into the failure message, so a mismatch names its case.
  for (const auto& c : cases) {
    auto tlv = c.make();
    EXPECT_EQ(encodeHex(*tlv), c.hex) << c.name;
  }
}

// Large values in fields outside the counted layout must not change the length field, which stays
// 22, 22 and 6.
TEST(OrvoRequestTlv, ConstantLengthsWhateverThePropertiesHold) {
  auto ping = std::make_shared<OrvoTlv_0x18>();
  ping->setDwUin(0xffffffff);
  ping->setWRedirectCount(0xffff);
  auto app = std::make_shared<OrvoTlv_0x100>();
  app->setDwGetSig(0xffffffff);
  auto pic = std::make_shared<OrvoTlv_0x107>();
  pic->setWPicSize(0xffff);
  for (auto [tlv, length] :
       {std::pair<OrvoTlv*, std::string>{ping.get(), "0016"}, {app.get(), "0016"}, {pic.get(), "0006"}}) {
    // In the hex string, characters 0 to 3 are the tag and characters 4 to 7 are the length field.
    EXPECT_EQ(encodeHex(*tlv).substr(4, 4), length);
  }
}

// The version text of 40 bytes is cut to 32. The body is 4 (version id) + 2 + 32 + 2 + 13 = 53 =
// 0x35.
TEST(OrvoRequestTlv, AppVersionTextsAreCutTo32Bytes) {
  auto t = std::make_shared<OrvoTlv_0x147>();
  t->setDwAppVerID(0x10);
  t->setSAppVer(std::string(40, 'v'));
  t->setSAppSig("com.twyn.home");
  t->setWAppSigLen(99);  // recomputed by the encoder
  // Encoding recomputes both stored lengths, so the getters read back 32 and 13 afterwards, not 40
  // and 99.
  std::string hex = encodeHex(*t);
  EXPECT_EQ(hex,
            "0147" "0035" "00000010" "0020" +
                platform::hexString(bytes(std::string(32, 'v'))) + "000d" +
                platform::hexString(bytes("com.twyn.home")));
  EXPECT_EQ(t->wAppVerLen(), 32);
  EXPECT_EQ(t->wAppSigLen(), 13);
}

TEST(OrvoRequestTlv, AppIdListHasTenSlots) {
  OrvoTlv_0x116 t;
  // Twelve ids go to indexes 0 to 11. Only indexes 0 to 9 are stored, so slot 9 holds 109 and slot
  // 10 reads as 0.
  for (uint8_t i = 0; i < 12; ++i) t.setAdwAppidList(100u + i, i);
  // A count of 12 is clamped to the ten slots.
  t.setCAppidNum(12);
  EXPECT_EQ(t.cAppidNum(), 10);
  EXPECT_EQ(t.adwAppidWithIndex(9), 109u);
  EXPECT_EQ(t.adwAppidWithIndex(10), 0u);
  Data out;
  t.encode(out);
  // 4 (tag and length) + 10 (bitmap, app sig, flag and count) + 10 ids * 4 = 54 bytes.
  EXPECT_EQ(out.size(), 4u + 10 + 40);
}

TEST(OrvoRequestTlv, FactoryFillsDeviceBlocksFromThePlatform) {
  // The scope overrides the platform facts that the factory reads, for the length of this test.
  FakePlatformFactsScope facts;
  facts->os = "Linux";
  facts->osVersion = "6.1";
  facts->net = 2;
  facts->carrier = "CMCC";
  facts->model = "x86_64";
  facts->guidBytes = Data(16, 0x5a);
  facts->isNew = 1;
  facts->isGetGuid = 1;
  facts->isDiff = 0;

  // The body is 2 + 5 (OS name) + 2 + 3 (OS version) + 2 (net type 2) + 2 + 4 (carrier) + 2 + 2 =
  // 24 = 0x18.
  auto os = OrvoTlvFactory::initTlvWithTag(0x124);
  EXPECT_EQ(encodeHex(*os),
            "0124" "0018" "0005" "4c696e7578" "0003" "362e31" "0002" "0004" "434d4343" "0000" "0000");
  facts->net = 1;
  // The offset skips 4 (tag) + 4 (length) + 4 + 10 (OS name) + 4 + 6 (version) = 32 hex
  // characters, which lands on the net-type field. The changed fact shows up there as 0001 in a
  // newly built TLV.
  EXPECT_EQ(encodeHex(*OrvoTlvFactory::initTlvWithTag(0x124)).substr(4 + 4 + 4 + 10 + 4 + 6, 4), "0001");

  // The body is 2 + 3 flags (isNew 1, isGetGuid 1, isDiff 0) + 4 + 2 + 6 (model) + 2 + 16 (guid) +
  // 2 = 37 = 0x25.
  auto device = OrvoTlvFactory::initTlvWithTag(0x128);
  // Three flag bytes, then four zero bytes before the device-type length.
  EXPECT_EQ(encodeHex(*device),
            "0128" "0025" "0000" "01" "01" "00" "00000000" "0006" "7838365f3634" "0010" +
                platform::hexString(Data(16, 0x5a)) + "0000");

  // Tag 0x145 carries the 16 guid bytes alone, with length 0x10.
  auto guid = OrvoTlvFactory::initTlvWithTag(0x145);
  EXPECT_EQ(encodeHex(*guid),
            "0145" "0010" +
                platform::hexString(Data(16, 0x5a)));
}

// The length field has 16 bits, so 70000 bytes cannot be encoded.
TEST(OrvoRequestTlv, OversizedValueIsRefused) {
  OrvoTlv_Buff t(0x106);
  t.setAcSigBuff(Data(70000, 1));
  // The buffer already holds two bytes, which shows that a refused encode leaves existing content
  // alone and that encode appends.
  Data out{0x00, 0x03};
  EXPECT_EQ(t.encode(out), -1);
  EXPECT_EQ(out, (Data{0x00, 0x03}));
  // 0xffff is the largest length that fits, and it is accepted.
  t.setAcSigBuff(Data(0xffff, 1));
  EXPECT_EQ(t.encode(out), 0);
  // The 2 earlier bytes, 4 bytes of tag and length, and 65535 value bytes.
  EXPECT_EQ(out.size(), 2u + 4 + 0xffff);
}

// clang-format on

}  // namespace
