/*
 * Tests the common helpers: big-endian codecs, dotted address conversion, address validation, the
 * code-to-text tables, the result dictionary, bit setting and HTTP head scanning. The carrier and
 * BSSID queries run against the platform fakes. Those two use the KynTest fixture, so the shared
 * logger is closed after each of them and loggedText can read back what was written.
 */
#include <gtest/gtest.h>

#include <string>

#include "KynSDK/Common/KynCommon.h"
#include "KynSDK/Common/tests/KynTestSupport.h"
#include "platform/foundation/Carrier.h"
#include "platform/foundation/Reachability.h"

namespace {

// The most significant byte goes to the lowest address: 0x1234 is stored as 0x12 then 0x34.
TEST(KynCommonTest, IntegerCodecsAreBigEndian) {
  uint8_t b[8] = {};
  putUint16BE(0x1234, b);
  EXPECT_EQ(b[0], 0x12);
  EXPECT_EQ(b[1], 0x34);
  EXPECT_EQ(getUint16BE(b), 0x1234);
  putUint32BE(0xA1B2C3D4u, b);
  EXPECT_EQ(b[0], 0xA1);
  EXPECT_EQ(b[3], 0xD4);
  EXPECT_EQ(getUint32BE(b), 0xA1B2C3D4u);
  putUint64BE(0x0102030405060708ull, b);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(b[i], i + 1);
}

// ipToString reads the highest byte first, so 0x0A000102 prints as 10.0.1.2. stringToIp puts the
// first number in the lowest byte: 10 + 1*65536 + 2*16777216.
TEST(KynCommonTest, DottedAddressesAreNotInverses) {
  EXPECT_EQ(ipToString(0x0A000102u), "10.0.1.2");
  EXPECT_EQ(stringToIp("10.0.1.2"), 10u + 0u * 256 + 1u * 65536 + 2u * 16777216);
  // ipToString of stringToIp gives the four numbers in reverse order.
  EXPECT_EQ(ipToString(stringToIp("1.2.3.4")), "4.3.2.1");
}

// Leading zeros are accepted. A value over 255, a trailing space, an empty string, a missing
// string and a wrong number of parts are all rejected.
TEST(KynCommonTest, ValidIpAddress) {
  struct Case {
    std::optional<std::string> text;
    bool valid;
  };
  const Case cases[] = {
      {std::nullopt, false}, {"", false},         {"0.0.0.0", true},     {"255.255.255.255", true},
      {"256.1.1.1", false},  {"1.2.3", false},    {"1.2.3.4.5", false},  {"01.002.199.249", true},
      {"300.1.1.1", false},  {"1.2.3.4 ", false}, {"a.b.c.d", false},    {"example.com", false},
      {"192.168.1.1", true}, {"1..2.3", false},   {"1.2.3.1000", false},
  };
  for (const Case& c : cases) EXPECT_EQ(isValidIpAddress(c.text), c.valid) << c.text.value_or("(none)");
}

TEST(KynCommonTest, CodeTables) {
  EXPECT_EQ(getErrorDesc(-604), "解包错误");
  EXPECT_EQ(getErrorDesc(-603), "请重新登录");
  EXPECT_EQ(getErrorDesc(-806), "KYN不可用，切到RVF");
  EXPECT_EQ(getErrorDesc(-1), "");
  EXPECT_EQ(getApnName(4), "wifi");
  EXPECT_EQ(getApnName(0), "unknow");
  EXPECT_EQ(getApnName(5), "");
  EXPECT_EQ(getSendResultName(3), "ESendResult_Failed");
  EXPECT_EQ(getSocketErrorName(-1), "EErrSocketSendErr");
  EXPECT_EQ(getAddressSourceName(6), "CDN");
}

// sdkdesc comes from the table for -602, not from the arguments. The invalid byte 0xFF in the
// business text comes back as the three-byte UTF-8 replacement character.
TEST(KynCommonTest, ResultDictionaryHoldsSixEntries) {
  platform::Value d = makeResultDict(-602, 3, "框架", 7, std::string("bad\xFF", 4));
  EXPECT_EQ(d.size(), 6u);
  EXPECT_EQ(d["sdkcode"].intValue(), -602);
  EXPECT_EQ(d["sdkdesc"].string(), "网络有问题");
  EXPECT_EQ(d["kyncode"].intValue(), 3);
  EXPECT_EQ(d["kyndesc"].string(), "框架");
  EXPECT_EQ(d["bizcode"].intValue(), 7);
  EXPECT_EQ(d["bizdesc"].string(), "bad\xEF\xBF\xBD");
}

// Only bit indexes 0 to 31 are set. Index 32, index -1 and a null pointer return 0 and leave flags
// as they were.
TEST(KynCommonTest, SetBitFlag) {
  uint32_t flags = 0;
  EXPECT_EQ(setBitFlag(&flags, 31), 1);
  EXPECT_EQ(flags, 0x80000000u);
  EXPECT_EQ(setBitFlag(&flags, 32), 0);
  EXPECT_EQ(setBitFlag(&flags, -1), 0);
  EXPECT_EQ(setBitFlag(nullptr, 1), 0);
  EXPECT_EQ(flags, 0x80000000u);
}

// Feeds a string's bytes to httpGetLen.
int32_t scan(const std::string& text, int32_t* body, int32_t* total) {
  return httpGetLen(reinterpret_cast<const uint8_t*>(text.data()), text.size(), body, total);
}

TEST(KynCommonTest, HttpGetLen) {
  // A head whose end ("\r\n\r\n") starts at position 100.
  std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 20\r\n";
  // The two header lines take 17 + 20 = 37 bytes, so the pad is 100 - 37 - 7 = 56 'p's after
  // "X-Pad: ", making the head exactly 100 bytes.
  head += "X-Pad: " + std::string(100 - head.size() - 7, 'p');
  ASSERT_EQ(head.size(), 100u);
  int32_t body = -7, total = -7;
  EXPECT_EQ(scan(head + "\r\n\r\n" + std::string(20, 'b'), &body, &total), 0);
  EXPECT_EQ(body, 20);
  // The total is the head-end position plus the 4-byte terminator plus the body: 100 + 4 + 20 =
  // 124.
  EXPECT_EQ(total, 124);

  struct Bad {
    const char* name;
    std::string text;
  };
  // A ten-digit length, a wrong protocol word, input too short, a missing head end and a
  // Content-Length found only after the head end each give -1.
  const Bad bad[] = {
      {"ten digits", "HTTP/1.1 200 OK\r\nContent-Length: 1234567890\r\n\r\n"},
      {"not HTTP", "HTTX/1.1 200 OK\r\nContent-Length: 5\r\n\r\n"},
      {"short", "HTT"},
      {"no head end", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n"},
      {"length in the body", "HTTP/1.1 200 OK\r\n\r\nContent-Length: 5"},
      {"no digits", "HTTP/1.1 200 OK\r\nX: y\r\n\r\nContent-Length:"},
  };
  for (const Bad& b : bad) {
    body = total = -7;
    EXPECT_EQ(scan(b.text, &body, &total), -1) << b.name;
    // On failure the body length is left untouched.
    EXPECT_EQ(body, -7) << b.name;
  }
}

class KynNetworkQueriesTest : public KynTest {};

TEST_F(KynNetworkQueriesTest, MncInfoFromTheCarrier) {
  // With no SIM, the fake has no carrier, and the query answers "nomnc".
  EXPECT_EQ(getMncInfo(), "nomnc");  // no SIM
  platform::Carrier::setCarrierName("中国联通");
  platform::Carrier::setMobileCountryCode("460");
  platform::Carrier::setMobileNetworkCode("01");
  // Country code and network code are joined as given, so "460" and "01" give "46001".
  EXPECT_EQ(getMncInfo(), "46001");
  platform::Carrier::setCarrierName("");
  // An empty carrier name counts as no SIM again, even though the codes are still set.
  EXPECT_EQ(getMncInfo(), "nomnc");
}

TEST_F(KynNetworkQueriesTest, WifiBssid) {
  EXPECT_EQ(fetchWifiBSSID(), std::nullopt);
  platform::Reachability::setWifiBSSID("");
  // An empty BSSID is treated as absent, and that fact is logged.
  EXPECT_EQ(fetchWifiBSSID(), std::nullopt);
  platform::Reachability::setWifiBSSID("aa:bb:cc:dd:ee:ff");
  EXPECT_EQ(fetchWifiBSSID(), "aa:bb:cc:dd:ee:ff");
  std::string log = loggedText();
  EXPECT_NE(log.find("|BSSID length is 0\n"), std::string::npos) << log;
  EXPECT_NE(log.find("|current wifi info: en0 => {BSSID = aa:bb:cc:dd:ee:ff}\n"), std::string::npos) << log;
}

}  // namespace
