/*
 * Feeds hand-built TLV byte lists to the factory's kinds and checks the fields each decoder fills,
 * its result code, and where the cursor and remaining count end. decodeOne does for a single item
 * what a reply parser does: it reads the 2-byte tag, gets a kind from OrvoTlvFactory, and calls
 * that kind's decode with the shared cursor and count. Decoded keeps the outcome, so case tables
 * can compare the result, the bytes consumed and the bytes left. The as helper turns a wrong kind
 * into a test failure. The last test uses FakePlatformFacts to see what the 0x138 decoder stores
 * while it reads.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KynSDK/extern/OrvoSDK/Tlv/OrvoErrInfo.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlvFactory.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv_0x105.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv_0x113.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv_0x118.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv_0x11a.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv_0x11d.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv_0x11f.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv_0x122.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv_0x125.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv_0x126.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv_0x129.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv_0x130.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv_0x132.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv_0x138.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv_0x140.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv_0x146.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv_0x149.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv_0x150.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv_0x17.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv_0xa.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv_Buff.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv_String.h"
#include "KynSDK/extern/OrvoSDK/Util/OrvoByteCodec.h"
#include "KynSDK/extern/OrvoSDK/tests/FakePlatformFacts.h"

namespace {

// The wire tables below keep one TLV to a line.
// clang-format off

using platform::Data;

// Lets cases be written as hex text. Expected byte values are built through it too.
Data hex(const std::string& text) {
  return platform::dataFromHex(text).value();
}

struct Decoded {
  // Whatever decode returns. In these tests that is 0 when the read succeeds and −1 for each
  // rejected case that is checked.
  int32_t result = 0;
  std::shared_ptr<OrvoTlv> tlv;
  ptrdiff_t consumed = 0;  // bytes the cursor moved, tag included
  int32_t left = 0;        // the list's count afterwards
};

// Reads one TLV (tag, then the kind's decoder) from a list of `listLength` bytes.
Decoded decodeOne(const Data& list, int32_t listLength = -1) {
  Decoded d;
  const uint8_t* p = list.data();
  // A negative listLength, the default, means the whole buffer. A caller may instead claim a
  // shorter list than the bytes present.
  d.left = listLength < 0 ? static_cast<int32_t>(list.size()) : listLength;
  uint16_t tag = 0;
  // This is an EXPECT and not an ASSERT, because gtest's ASSERT macros can only be used in
  // functions that return void.
  EXPECT_EQ(orvo_get_u16(&p, &tag, &d.left), 0);
  d.tlv = OrvoTlvFactory::initTlvWithTag(tag);
  d.result = d.tlv->decode(&p, &d.left);
  // Measured from the list start, so the 2 tag bytes are included: a 5-byte value read whole gives
  // 2 + 2 + 5 = 9.
  d.consumed = p - list.data();
  return d;
}

template <typename Kind>
std::shared_ptr<Kind> as(const Decoded& d) {
  // For a different kind this is null. The failure message names the tag in hex, so the log shows
  // which reply went to the wrong class.
  auto kind = std::dynamic_pointer_cast<Kind>(d.tlv);
  EXPECT_TRUE(kind) << "tag 0x" << std::hex << d.tlv->wTlvT();
  return kind;
}

TEST(OrvoReplyTlv, ReadsEveryKind) {
  {
    auto d =
        decodeOne(hex("000a"
                      "0009" "0001" "0102" "0003" "616263"));
    ASSERT_EQ(d.result, 0);
    auto t = as<OrvoTlv_0xa>(d);
    EXPECT_EQ(t->wErrorVer(), 1);
    EXPECT_EQ(t->wErrorCode(), 0x102);
    EXPECT_EQ(t->sErrorInfo(), "abc");
  }
  // Under both tags the same body must decode to the same time, IP and port, read through
  // whichever class the tag gave.
  for (const char* tag : {"0017", "0130"}) {
    auto d = decodeOne(hex(std::string(tag) + "000e"
                                              "0001" "52a1f000" "c0a80001" "1f90" "0000"));
    ASSERT_EQ(d.result, 0) << tag;
    uint32_t time = 0, ip = 0;
    uint16_t port = 0;
    if (auto t = std::dynamic_pointer_cast<OrvoTlv_0x17>(d.tlv)) {
      time = t->dwTime(), ip = t->dwClientIP(), port = t->wClientPort();
    } else if (auto u = std::dynamic_pointer_cast<OrvoTlv_0x130>(d.tlv)) {
      time = u->dwTime(), ip = u->dwClientIP(), port = u->wClientPort();
    }
    EXPECT_EQ(time, 0x52a1f000u) << tag;
    EXPECT_EQ(ip, 0xc0a80001u) << tag;
    // The port bytes 0x1f90 are 8080.
    EXPECT_EQ(port, 8080) << tag;
  }
  {
    auto t =
        as<OrvoTlv_0x105>(decodeOne(hex("0105"
                                        "0009" "0002" "aabb" "0003" "ffd8ff")));
    EXPECT_EQ(t->acSig(), hex("aabb"));
    EXPECT_EQ(t->acPicData(), hex("ffd8ff"));
  }
  {
    auto t =
        as<OrvoTlv_0x113>(decodeOne(hex("0113"
                                        "000b" "0001e240" "0001" "0003" "626f62")));
    // 0x0001e240 is 123456.
    EXPECT_EQ(t->dwUin(), 123456u);
    EXPECT_EQ(t->wNameTag(), 1);
    EXPECT_EQ(t->sName(), "bob");
  }
  {
    auto t =
        as<OrvoTlv_0x118>(decodeOne(hex("0118"
                                        "0008" "00000001" "03" "616c69")));
    EXPECT_EQ(t->dwFlag(), 1u);
    EXPECT_EQ(t->sName(), "ali");
  }
  {
    auto t =
        as<OrvoTlv_0x11a>(decodeOne(hex("011a"
                                        "000b" "0064" "1c" "01" "06" "e5b08fe699b4")));
    EXPECT_EQ(t->wFaceId(), 100);
    // The age byte 0x1c is 28.
    EXPECT_EQ(t->cAge(), 28);
    EXPECT_EQ(t->cGender(), 1);
    EXPECT_EQ(t->sNickName(), "\xe5\xb0\x8f\xe6\x99\xb4");
  }
  {
    auto d =
        decodeOne(hex("011d"
                      "0017" "00000010" +
                      std::string(32, '7') +
                      "0001" "99"));
    auto t = as<OrvoTlv_0x11d>(d);
    EXPECT_EQ(t->dwAppid(), 0x10u);
    EXPECT_EQ(t->acSigKey(), Data(16, 0x77));
    EXPECT_EQ(t->acSig(), hex("99"));
    EXPECT_EQ(d.left, 0);
  }
  {
    auto t =
        as<OrvoTlv_0x11f>(decodeOne(hex("011f"
                                        "000a" "00000001" "00000e10" "0000")));
    EXPECT_EQ(t->dwPriority(), 1u);
    // 0xe10 seconds is 3600.
    EXPECT_EQ(t->dwExchangeTime(), 3600u);
  }
  {
    auto t =
        as<OrvoTlv_0x122>(decodeOne(hex("0122"
                                        "000e" "0001" "02" "0001" "0b" "0001" "08" "0001" "00" "0000")));
    // Each of the four values is a 2-byte length followed by one byte, and a 2-byte field of zeros
    // follows them.
    EXPECT_EQ(t->G(), hex("02"));
    EXPECT_EQ(t->N(), hex("0b"));
    EXPECT_EQ(t->Y(), hex("08"));
    EXPECT_EQ(t->S(), hex("00"));
  }
  {
    auto t =
        as<OrvoTlv_0x125>(decodeOne(hex("0125"
                                        "0008" "0002" "6964" "0002" "7473")));
    EXPECT_EQ(t->openId(), hex("6964"));
    EXPECT_EQ(t->acSigBuff(), hex("7473"));
    // 0x125 is also an OrvoTlv_Buff, and its acSigBuff holds the second field.
    EXPECT_TRUE(std::dynamic_pointer_cast<OrvoTlv_Buff>(t));
  }
  {
    auto t =
        as<OrvoTlv_0x126>(decodeOne(hex("0126"
                                        "0006" "0001" "0002" "cafe")));
    EXPECT_EQ(t->wVer(), 1);
    EXPECT_EQ(t->randData(), hex("cafe"));
  }
  {
    auto t =
        as<OrvoTlv_0x129>(decodeOne(hex("0129"
                                        "000f" "0000003c" "0000001e" "0005" "3133382a2a")));
    // 0x3c is 60 and 0x1e is 30.
    EXPECT_EQ(t->dwTimeout(), 60u);
    EXPECT_EQ(t->dwHoldTime(), 30u);
    EXPECT_EQ(t->phoneNo(), "138**");
  }
  {
    auto t =
        as<OrvoTlv_0x132>(decodeOne(hex("0132"
                                        "000c" "0002" "aaaa" "00015180" "0002" "6f69")));
    EXPECT_EQ(t->accessToken(), hex("aaaa"));
    // 0x15180 is 86400.
    EXPECT_EQ(t->dwExpireTime(), 86400u);
    EXPECT_EQ(t->openId(), hex("6f69"));
  }
  {
    auto t =
        as<OrvoTlv_0x140>(decodeOne(hex("0140"
                                        "0011" "0000" "0009" "3132372e302e302e31" "1f90" "0000")));
    EXPECT_EQ(t->sLoginHost(), "127.0.0.1");
    EXPECT_EQ(t->wLoginPort(), 8080);
  }
  {
    auto t =
        as<OrvoTlv_0x146>(decodeOne(hex("0146"
                                        "0016" "0001" "0005" "0003" "e99499" "0003" "6d7367" "0001" "0004" "696e666f")));
    // An ASSERT here because the checks below all go through t.
    ASSERT_TRUE(t);
    EXPECT_EQ(t->wErrorCode(), 5);
    EXPECT_EQ(t->sErrorTitle(), "\xe9\x94\x99");
    EXPECT_EQ(t->sErrorMsg(), "msg");
    EXPECT_EQ(t->wErrorInfoType(), 1);
    EXPECT_EQ(t->sErrorInfo(), "info");
    // What the engine copies into the app's error record.
    OrvoErrInfo info;
    info.setWErrorCode(t->wErrorCode());
    info.setSErrorTitle(t->sErrorTitle());
    info.setSErrorMsg(t->sErrorMsg());
    // The field names differ between the TLV and the record: info type becomes wErrorAddType, and
    // info becomes sErrorAdd.
    info.setWErrorAddType(t->wErrorInfoType());
    info.setSErrorAdd(t->sErrorInfo());
    EXPECT_EQ(info.sErrorAdd(), "info");
    EXPECT_EQ(info.wErrorAddType(), 1);
  }
  {
    auto t =
        as<OrvoTlv_0x149>(decodeOne(hex("0149"
                                        "000f" "0001" "0001" "74" "0001" "63" "0005" "687474703a")));
    EXPECT_EQ(t->wTipsType(), 1);
    EXPECT_EQ(t->sTipsTitle(), "t");
    EXPECT_EQ(t->sTipsContent(), "c");
    EXPECT_EQ(t->sOtherInfo(), "http:");
  }
  {
    auto t =
        as<OrvoTlv_0x150>(decodeOne(hex("0150"
                                        "0005" "00000005" "ff")));
    EXPECT_EQ(t->dwBitmap(), 5u);
    // cNet is signed, so the byte 0xff reads as −1.
    EXPECT_EQ(t->cNet(), -1);
  }
  {
    auto t =
        as<OrvoTlv_String>(decodeOne(hex("0112"
                                         "0003" "626f62")));
    EXPECT_EQ(t->sString(), "bob");
    auto b =
        as<OrvoTlv_Buff>(decodeOne(hex("0143"
                                       "0000")));
    // A zero-length value gives an empty buffer.
    EXPECT_TRUE(b->acSigBuff().empty());
  }
}

// The edge cases of the readers: lengths, reserved parts and where the cursor ends.
TEST(OrvoReplyTlv, ChecksAndCursor) {
  struct Case {
    const char* name;
    std::string hex;
    int32_t result;
    ptrdiff_t consumed;  // -1: not checked
  };
  // Worked cases: a name length of 0xc8 (200) with 10 bytes left fails. An empty nick still
  // consumes 4 + 5. The 0x17 case with reserved length 4 ends at 4 + 18. A declared length of 0x10
  // over 2 bytes fails with the cursor just past the length (4). A missing length stops after the
  // tag (2). An app-id count of 0x0b (11) is refused. Tags with no kind of their own skip the
  // whole value, so 0x109 with 3 bytes consumes 7.
  const Case cases[] = {
      {"0x118 name length 200 with 10 bytes",
       "0118" "000f" "00000000" "c8" "30313233343536373839",
       -1, -1},
      {"0x11a empty nick: cursor 5 bytes after the value start",
       "011a" "0005" "0001" "02" "01" "00",
       0, 4 + 5},
      {"0x17 reserved 4 with 4 bytes: cursor at the value's end",
       "0017" "0012" "0000" "00000001" "00000002" "0003" "0004" "deadbeef",
       0, 4 + 18},
      {"0x17 reserved 10 with 4 bytes left",
       "0017" "0012" "0000" "00000001" "00000002" "0003" "000a" "deadbeef",
       -1, -1},
      {"0x11f nine bytes: the last u16 is short",
       "011f" "0009" "00000001" "00000e10" "00",
       -1, -1},
      {"length beyond the list",
       "0105" "0010" "0000",
       -1, 4},
      {"no room for the length",
       "0105" "00",
       -1, 2},
      {"0x105 ticket length beyond the value",
       "0105" "0004" "0005" "aabb",
       -1, -1},
      {"0x11d key shorter than 16",
       "011d" "0008" "00000010" "01020304",
       -1, -1},
      {"0x116 more than 10 app ids",
       "0116" "000a" "00" "0000007c" "00000000" "0b",
       -1, -1},
      {"a tag without a kind of its own is skipped whole",
       "0109" "0003" "010203",
       0, 7},
      {"0x200 skipped whole",
       "0200" "0001" "ff",
       0, 5},
      {"0x150 signed network byte",
       "0150" "0005" "00000001" "01",
       0, 9},
  };
  for (const auto& c : cases) {
    auto d = decodeOne(hex(c.hex));
    EXPECT_EQ(d.result, c.result) << c.name;
    if (c.consumed >= 0) {
      EXPECT_EQ(d.consumed, c.consumed) << c.name;
    }
    // On success the count must fall by exactly as much as the cursor moved. On failure the cursor
    // is checked only where a case gives a value.
    if (c.result == 0) {
      EXPECT_EQ(d.left, static_cast<int32_t>(hex(c.hex).size()) - d.consumed) << c.name;
    }
  }
}

TEST(OrvoReplyTlv, TextsNotValidInTheirEncodingAreEmpty) {
  struct Case {
    const char* name;
    std::string hex;
  };
  const Case cases[] = {
      {"0x113 ASCII name with a high byte",
       "0113" "0009" "00000001" "0000" "0001" "e9"},
      {"0x118 ASCII name with UTF-8",
       "0118" "0007" "00000000" "02" "c3a9"},
      {"0x11a nick broken UTF-8",
       "011a" "0006" "0000" "00" "00" "01" "ff"},
      {"0x112 broken UTF-8",
       "0112" "0002" "c328"},
  };
  // A text that fails its encoding check still counts as a successful read and consumes the whole
  // value, so the next TLV is still read from its own start.
  for (const auto& c : cases) {
    auto d = decodeOne(hex(c.hex));
    EXPECT_EQ(d.result, 0) << c.name;
    EXPECT_EQ(d.consumed, static_cast<ptrdiff_t>(hex(c.hex).size())) << c.name;
  }
  // Each case is decoded again here, since the loop's results are not kept.
  EXPECT_EQ(as<OrvoTlv_0x113>(decodeOne(hex(cases[0].hex)))->sName(), "");
  EXPECT_EQ(as<OrvoTlv_0x118>(decodeOne(hex(cases[1].hex)))->sName(), "");
  EXPECT_EQ(as<OrvoTlv_0x11a>(decodeOne(hex(cases[2].hex)))->sNickName(), "");
  EXPECT_EQ(as<OrvoTlv_String>(decodeOne(hex(cases[3].hex)))->sString(), "");
}

// A value longer than the fields its reader knows: the next TLV is still read from its own start.
TEST(OrvoReplyTlv, NextTlvIsReadFromItsStartAfterALongerValue) {
  // 0x11f with 6 trailing bytes that look like a TLV head, then a real 0x150.
  Data list =
      hex("011f"
          "0010" "00000002" "00000e10" "0000" "0150" "0001" "ffff" "0150" "0005" "00000003" "01");
  // The 0x11f length is 0x10 = 16: its fields take 10, and six filler bytes "0150" "0001" "ffff"
  // follow. A reader that stopped after the fields would take that filler for a 0x150 item.
  const uint8_t* p = list.data();
  int32_t left = static_cast<int32_t>(list.size());
  std::vector<std::shared_ptr<OrvoTlv>> read;
  while (left > 0) {
    uint16_t tag = 0;
    ASSERT_EQ(orvo_get_u16(&p, &tag, &left), 0);
    auto tlv = OrvoTlvFactory::initTlvWithTag(tag);
    ASSERT_EQ(tlv->decode(&p, &left), 0) << std::hex << tag;
    read.push_back(tlv);
  }
  // Exactly two items means the filler was skipped as part of 0x11f's value.
  ASSERT_EQ(read.size(), 2u);
  // The Decoded is built by hand only to reuse as's kind check.
  EXPECT_EQ(as<OrvoTlv_0x11f>(Decoded{0, read[0], 0, 0})->dwPriority(), 2u);
  auto logs = std::dynamic_pointer_cast<OrvoTlv_0x150>(read[1]);
  ASSERT_TRUE(logs);
  EXPECT_EQ(logs->dwBitmap(), 3u);
  EXPECT_EQ(logs->cNet(), 1);
  // The cursor ends exactly at the list's end.
  EXPECT_EQ(p, list.data() + list.size());

  // The challenge reads inside its own value too: a longer value moves the cursor to its end and
  // lowers the list's count by the whole value.
  Data challenge =
      hex("0122"
          "0010" "0001" "02" "0001" "0b" "0001" "08" "0001" "00" "0000" "aaaa" "0150");
  // Length 0x10 = 16: four fields of 2 + 1 take 12, then 2 trailing bytes and "aaaa" fill the
  // rest. The cursor moves 4 + 16 = 20, and the 2 bytes of "0150" outside the value remain.
  auto d = decodeOne(challenge);
  EXPECT_EQ(d.result, 0);
  EXPECT_EQ(d.consumed, 4 + 16);
  EXPECT_EQ(d.left, 2);
  // And its fields may not run past its value into the next TLV.
  Data overrun =
      hex("0122"
          "0004" "0001" "02" "00" "0150" "0005" "00000003" "01");
  // The 4-byte value ends partway through the second field's length. Finishing that length would
  // need bytes from the next TLV, so decode returns −1.
  EXPECT_EQ(decodeOne(overrun).result, -1);
}

TEST(OrvoReplyTlv, ValidityTableIsStoredAsItIsRead) {
  // The facts' validity map records what the 0x138 decoder stores while it reads.
  FakePlatformFactsScope facts;
  auto empty =
      decodeOne(hex("0138"
                    "0004" "00000000"));
  EXPECT_EQ(empty.result, 0);
  // A count of 0 stores nothing and still succeeds.
  EXPECT_TRUE(facts->validity.empty());

  auto partial =
      decodeOne(hex("0138"
                    "000e" "00000002" "010a" "00093a80" "00000000"));
  // Length 14 holds the 4-byte count and one 10-byte entry (2-byte tag, two 4-byte numbers), but
  // the count says 2. The first entry is already stored when the second fails: 0x93a80 is 604800.
  EXPECT_EQ(partial.result, -1);
  EXPECT_EQ(facts->validity.size(), 1u);
  EXPECT_EQ(facts->validity[0x10a], 604800u);

  auto full =
      decodeOne(hex("0138"
                    "0018" "00000002" "0114" "00000e10" "00000000" "0143" "00278d00" "00000000"));
  EXPECT_EQ(full.result, 0);
  // 0xe10 is 3600, and 0x278d00 is 2592000.
  EXPECT_EQ(facts->validity[0x114], 3600u);
  EXPECT_EQ(facts->validity[0x143], 2592000u);
  auto table = as<OrvoTlv_0x138>(full);
  // The TLV itself also keeps both entries.
  EXPECT_EQ(table->entries().size(), 2u);
}

// clang-format on

}  // namespace
