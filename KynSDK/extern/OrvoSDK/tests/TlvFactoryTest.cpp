/*
 * Checks the TLV factory's mapping from tag to class over all 65536 tags, the 0x108 path that
 * takes a user's ksid from the current platform facts, what copy() keeps, how a tag is written as
 * text, and that each kind decodes and re-encodes a fixed wire form to the same bytes. The two
 * tables below are the expected mapping. The tag walk counts each class, so a tag the factory
 * gains or loses shows up as a wrong count. The round-trip test reads the tag itself with
 * orvo_get_u16, as a list reader does, then hands the cursor and remaining count to the kind's
 * decode.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <typeindex>

#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlvFactory.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv_0x100.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv_0x105.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv_0x107.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv_0x113.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv_0x116.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv_0x118.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv_0x11a.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv_0x11d.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv_0x11f.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv_0x122.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv_0x123.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv_0x124.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv_0x125.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv_0x126.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv_0x127.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv_0x128.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv_0x129.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv_0x130.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv_0x132.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv_0x138.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv_0x140.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv_0x141.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv_0x142.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv_0x146.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv_0x147.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv_0x149.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv_0x150.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv_0x17.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv_0x18.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv_0x2.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv_0xa.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv_Buff.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv_String.h"
#include "KynSDK/extern/OrvoSDK/Util/OrvoByteCodec.h"
#include "KynSDK/extern/OrvoSDK/tests/FakePlatformFacts.h"

namespace {

// The wire tables below keep one TLV to a line.
// clang-format off

using platform::Data;

// Each tag whose factory result must be one exact subclass, paired with that class's typeid. The
// map is built on the first call. Its 31 entries are what the typed count at the end of the tag
// walk must reach.
const std::map<uint16_t, std::type_index>& typedKinds() {
  static const std::map<uint16_t, std::type_index> kinds = {
      {0x2, typeid(OrvoTlv_0x2)},     {0xa, typeid(OrvoTlv_0xa)},     {0x17, typeid(OrvoTlv_0x17)},
      {0x18, typeid(OrvoTlv_0x18)},   {0x100, typeid(OrvoTlv_0x100)}, {0x105, typeid(OrvoTlv_0x105)},
      {0x107, typeid(OrvoTlv_0x107)}, {0x113, typeid(OrvoTlv_0x113)}, {0x116, typeid(OrvoTlv_0x116)},
      {0x118, typeid(OrvoTlv_0x118)}, {0x11a, typeid(OrvoTlv_0x11a)}, {0x11d, typeid(OrvoTlv_0x11d)},
      {0x11f, typeid(OrvoTlv_0x11f)}, {0x122, typeid(OrvoTlv_0x122)}, {0x123, typeid(OrvoTlv_0x123)},
      {0x124, typeid(OrvoTlv_0x124)}, {0x125, typeid(OrvoTlv_0x125)}, {0x126, typeid(OrvoTlv_0x126)},
      {0x127, typeid(OrvoTlv_0x127)}, {0x128, typeid(OrvoTlv_0x128)}, {0x129, typeid(OrvoTlv_0x129)},
      {0x130, typeid(OrvoTlv_0x130)}, {0x132, typeid(OrvoTlv_0x132)}, {0x138, typeid(OrvoTlv_0x138)},
      {0x140, typeid(OrvoTlv_0x140)}, {0x141, typeid(OrvoTlv_0x141)}, {0x142, typeid(OrvoTlv_0x142)},
      {0x146, typeid(OrvoTlv_0x146)}, {0x147, typeid(OrvoTlv_0x147)}, {0x149, typeid(OrvoTlv_0x149)},
      {0x150, typeid(OrvoTlv_0x150)},
  };
  return kinds;
}

// Tags the factory must give as the generic OrvoTlv_Buff. The 30 entries must match the buffers
// count, and 0x108, the keyed ksid tag, is among them.
const std::set<uint16_t> kBuffTags = {0x101, 0x102, 0x103, 0x104, 0x106, 0x108, 0x10a, 0x10b, 0x10c, 0x10d,
                                      0x10e, 0x10f, 0x110, 0x111, 0x114, 0x115, 0x117, 0x119, 0x11c, 0x120,
                                      0x121, 0x133, 0x134, 0x135, 0x136, 0x143, 0x144, 0x145, 0x164, 0x305};

TEST(OrvoTlvFactory, EveryTagGetsItsKind) {
  int typed = 0, buffers = 0, plain = 0;
  // The counter is 32-bit because a uint16_t would wrap from 0xffff back to 0, and the loop would
  // never end.
  for (uint32_t t = 0; t <= 0xffff; ++t) {
    const uint16_t tag = static_cast<uint16_t>(t);
    auto tlv = OrvoTlvFactory::initTlvWithTag(tag);
    // An ASSERT ends the test at the first null, because typeid(*tlv) below dereferences it.
    ASSERT_TRUE(tlv);
    ASSERT_EQ(tlv->wTlvT(), tag);
    // typeid on the dereferenced object gives its dynamic class, which is what the tag must
    // decide.
    const std::type_index kind = typeid(*tlv);
    if (auto it = typedKinds().find(tag); it != typedKinds().end()) {
      EXPECT_EQ(kind, it->second) << std::hex << tag;
      ++typed;
    } else if (tag == 0x112) {
      EXPECT_EQ(kind, std::type_index(typeid(OrvoTlv_String)));
    } else if (kBuffTags.count(tag)) {
      EXPECT_EQ(kind, std::type_index(typeid(OrvoTlv_Buff))) << std::hex << tag;
      ++buffers;
    } else {
      // With about 65 thousand plain tags, an ASSERT here stops at the first wrong one instead of
      // reporting a failure for every tag after it.
      ASSERT_EQ(kind, std::type_index(typeid(OrvoTlv))) << std::hex << tag;
      ++plain;
    }
  }
  EXPECT_EQ(typed, 31);
  EXPECT_EQ(buffers, 30);
  // Every tag lands in exactly one bucket: 65536 − 31 − 30 − 1 = 65474 plain tags.
  EXPECT_EQ(plain, 0x10000 - 31 - 30 - 1);
  // The neighbours of the last buffer tag are plain.
  EXPECT_EQ(std::type_index(typeid(*OrvoTlvFactory::initTlvWithTag(0x304))), std::type_index(typeid(OrvoTlv)));
  // 0x305 stands far from the other buffer tags, so its neighbours 0x304 and 0x306 show that only
  // that exact tag, and not a span around it, is a buffer.
  EXPECT_EQ(std::type_index(typeid(*OrvoTlvFactory::initTlvWithTag(0x306))), std::type_index(typeid(OrvoTlv)));
}

TEST(OrvoTlvFactory, KsidTlvForAUser) {
  // The scope installs fake facts. Their ksids map is what the keyed factory looks the user up in.
  FakePlatformFactsScope facts;
  facts->ksids["123456"] = Data{1, 2, 3};
  facts->ksids["empty"] = Data{};

  // With a user that is found, 0x108 gives a buffer holding exactly that user's stored ksid bytes.
  auto tlv = std::dynamic_pointer_cast<OrvoTlv_Buff>(OrvoTlvFactory::initTlvWithTag(0x108, "123456"));
  ASSERT_TRUE(tlv);
  EXPECT_EQ(tlv->wTlvT(), 0x108);
  EXPECT_EQ(tlv->acSigBuff(), (Data{1, 2, 3}));
  // A stored but empty ksid and an unknown user both give null, not an empty buffer.
  EXPECT_FALSE(OrvoTlvFactory::initTlvWithTag(0x108, "empty"));
  EXPECT_FALSE(OrvoTlvFactory::initTlvWithTag(0x108, "999"));
  // Any other tag gives a plain TLV, even one that has a kind of its own.
  auto other = OrvoTlvFactory::initTlvWithTag(0x18, "123456");
  ASSERT_TRUE(other);
  EXPECT_EQ(std::type_index(typeid(*other)), std::type_index(typeid(OrvoTlv)));
  EXPECT_EQ(other->wTlvT(), 0x18);

  // With no current facts at all, even a known user gives null.
  OrvoPlatformFacts::setCurrent(nullptr);
  EXPECT_FALSE(OrvoTlvFactory::initTlvWithTag(0x108, "123456"));
}

TEST(OrvoTlvFactory, CopyKeepsKindAndTagOnly) {
  // copy() gives a fresh object of the same class and tag with every field at its default: appID 7
  // and uin 8 come back as 0, and the buffer's byte comes back empty.
  auto ping = std::make_shared<OrvoTlv_0x18>();
  ping->setDwAppID(7);
  ping->setDwUin(8);
  auto copy = std::dynamic_pointer_cast<OrvoTlv_0x18>(ping->copy());
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->wTlvT(), 0x18);
  EXPECT_EQ(copy->dwAppID(), 0u);
  EXPECT_EQ(copy->dwUin(), 0u);

  OrvoTlv_Buff buffer(0x143);
  buffer.setAcSigBuff(Data{1});
  auto bufferCopy = std::dynamic_pointer_cast<OrvoTlv_Buff>(buffer.copy());
  ASSERT_TRUE(bufferCopy);
  EXPECT_EQ(bufferCopy->wTlvT(), 0x143);
  EXPECT_TRUE(bufferCopy->acSigBuff().empty());
  // The base class's copy stays the base class.
  EXPECT_EQ(std::type_index(typeid(*OrvoTlv::initWithTag(9)->copy())), std::type_index(typeid(OrvoTlv)));
}

TEST(OrvoTlvFactory, KeyStrings) {
  // The text is "0x" followed by lower-case hex with no leading zeros, so 0x11A gives "0x11a" and
  // 0 gives "0x0".
  const std::pair<uint16_t, const char*> cases[] = {{0x2, "0x2"},     {0x18, "0x18"},   {0x11A, "0x11a"},
                                                    {0x144, "0x144"}, {0x305, "0x305"}, {0xffff, "0xffff"},
                                                    {0, "0x0"}};
  for (auto [tag, text] : cases) EXPECT_EQ(OrvoTlvFactory::initTlvWithTag(tag)->getTlvTagString(), text);
}

// Every kind reads what it writes: decoding a canonical encoding and encoding it again gives the
// same bytes (the login server of the tests builds its replies with these kinds).
TEST(OrvoTlvFactory, EveryKindReadsWhatItWrites) {
  // Each entry is a 2-byte tag, a 2-byte length and then the value. The length counts only the
  // value: "010a" "0002" "dead" carries a 2-byte value.
  const char* encodings[] = {
      "0002" "000e" "0002" "0004" "61626364" "0004" "01020304",
      "000a" "0009" "0001" "0102" "0003" "616263",
      "0017" "0012" "0001" "52a1f000" "c0a80001" "1f90" "0004" "00000000",
      "0018" "0016" "0000" "00000004" "00002001" "01020304" "0001e240" "0000" "0000",
      "0018" "0016" "0000" "00000004" "00002001" "01020304" "0001e240" "0000" "0003",  // no reserved bytes follow
      "0100" "0016" "0000" "00000004" "00000010" "00000001" "01000000" "000000c2",
      "0105" "0009" "0002" "aabb" "0003" "ffd8ff",
      "0107" "0006" "0001" "01" "0000" "01",
      "0112" "0003" "626f62",
      "0113" "000b" "0001e240" "0001" "0003" "626f62",
      "0116" "0016" "00" "0000007c" "00000040" "03" "00000011" "00000022" "00000033",
      "0118" "0008" "00000001" "03" "616c69",
      "011a" "000b" "0064" "1c" "01" "06" "e5b08fe699b4",
      "011d" "0017" "00000010" "77777777777777777777777777777777" "0001" "99",
      "011f" "000a" "00000001" "00000e10" "0000",
      "0122" "000e" "0001" "02" "0001" "0b" "0001" "08" "0001" "00" "0000",
      "0123" "0015" "0001" "02" "0002" "0100" "0001" "7f" "0003" "123456" "000005dc" "0000",
      "0124" "0018" "0005" "4c696e7578" "0003" "362e31" "0002" "0004" "434d4343" "0000" "0000",
      "0125" "0008" "0002" "6964" "0002" "7473",
      "0126" "0006" "0001" "0002" "cafe",
      "0127" "000e" "0000" "0006" "313233343536" "0002" "aabb",
      "0128" "0025" "0000" "01" "01" "00" "00000000" "0006" "7838365f3634" "0010" "5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a" "0000",
      "0129" "000f" "0000003c" "0000001e" "0005" "3133382a2a",
      "0130" "000e" "0001" "52a1f000" "c0a80001" "1f90" "0000",
      "0132" "000c" "0002" "aaaa" "00015180" "0002" "6f69",
      "0138" "0018" "00000002" "0114" "00000e10" "00000000" "0143" "00278d00" "00000000",
      "0140" "0011" "0000" "0009" "3132372e302e302e31" "1f90" "0000",
      "0141" "000f" "0000" "0007" "556e6b6e6f776e" "0014" "0000",
      "0142" "0011" "0000" "000d" "636f6d2e7477796e2e686f6d65",
      "0146" "0016" "0001" "0005" "0003" "e99499" "0003" "6d7367" "0001" "0004" "696e666f",
      "0147" "0011" "00000010" "0005" "312e302e30" "0004" "74776e68",
      "0149" "000f" "0001" "0001" "74" "0001" "63" "0005" "687474703a",
      "0150" "0005" "00000005" "ff",
      "010a" "0002" "dead",
  };
  for (const char* text : encodings) {
    Data in = platform::dataFromHex(text).value();
    const uint8_t* p = in.data();
    // The count is signed and is lowered by every read. Each read and each decode takes the cursor
    // and the count together.
    int32_t left = static_cast<int32_t>(in.size());
    uint16_t tag = 0;
    // The tag is read here, outside the kind. decode therefore starts at the length field, as it
    // does inside a reply list.
    ASSERT_EQ(orvo_get_u16(&p, &tag, &left), 0);
    auto tlv = OrvoTlvFactory::initTlvWithTag(tag);
    ASSERT_EQ(tlv->decode(&p, &left), 0) << text;
    // A count of 0 means the decoder took the length field and exactly the declared value, leaving
    // nothing behind.
    EXPECT_EQ(left, 0) << text;
    Data out;
    ASSERT_EQ(tlv->encode(out), 0);
    // The encoder writes the tag and length too, since its output is compared with the whole input
    // text.
    EXPECT_EQ(platform::hexString(out), text);
  }
}

// clang-format on

}  // namespace
