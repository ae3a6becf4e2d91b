// The facade's rules that need no server: name or number account, trimming, the version number,
// the ticket kinds and the challenge search.

#include <gtest/gtest.h>

#include <atomic>

#include <string>

#include "KynSDK/extern/OrvoSDK/Facade/OrvoSdk.h"

namespace {

// The cases show that five to ten digits below 3000000000 count as a number account, after
// trimming and even with a leading zero. Four digits, eleven digits, signs, letters and multi-byte
// digits count as names.
TEST(OrvoAccountRules, NameOrNumberAccount) {
  struct Case {
    const char* account;
    bool name;
  };
  const Case cases[] = {
      {"12345", false},
      {"  12345\t", false},
      {"\xE3\x80\x80"
       "12345\xC2\xA0",
       false},
      {"1234", true},
      {"abc", true},
      {"", true},
      {"2999999999", false},
      {"3000000000", true},
      {"12345678901", true},
      {"0123456789", false},
      {"123456789", false},
      {"12a45", true},
      {"１２３４５", true},
      {"twynlover", true},
      {"-12345", true},
  };
  // isNameAccount is called on an instance, unlike the static helpers tested below.
  OrvoSdk sdk;
  for (const auto& c : cases) {
    EXPECT_EQ(sdk.isNameAccount(c.account), c.name) << "'" << c.account << "'";
  }
}

// The multi-byte sequences at both ends are trimmed, while the inner space in "twyn lover" stays.
TEST(OrvoAccountRules, TrimsWhiteSpaceAtBothEndsOnly) {
  EXPECT_EQ(OrvoSdk::trimAccount("  10001 \t"), "10001");
  EXPECT_EQ(OrvoSdk::trimAccount("\xE3\x80\x80twyn lover\xE2\x80\x83"), "twyn lover");
  EXPECT_EQ(OrvoSdk::trimAccount(" \t "), "");
  // Line breaks are not white space here.
  EXPECT_EQ(OrvoSdk::trimAccount("\n10001"), "\n10001");
}

// Parts fill bytes from the top, and the last part fills all remaining low bytes. For example,
// "1.2" gives 1 in the top byte and 2 across the low 24 bits, which is 0x01000002. Any non-numeric
// part, or empty text, gives 0xFFFFFFFF.
TEST(OrvoAccountRules, VersionNumberReadsLikeAnAddress) {
  EXPECT_EQ(OrvoSdk::versionNumber("1.0.0.0"), 0x01000000u);
  EXPECT_EQ(OrvoSdk::versionNumber("1.2.0.3"), 0x01020003u);
  EXPECT_EQ(OrvoSdk::versionNumber("1.2.3"), 0x01020003u);
  EXPECT_EQ(OrvoSdk::versionNumber("1.2"), 0x01000002u);
  EXPECT_EQ(OrvoSdk::versionNumber("7"), 7u);
  EXPECT_EQ(OrvoSdk::versionNumber("1.0-beta"), 0xFFFFFFFFu);
  EXPECT_EQ(OrvoSdk::versionNumber(""), 0xFFFFFFFFu);
}

// Only single bits have names and tags. 0xC0, zero and the unlisted bits give no name and tag 0.
// Bits 0x80 and 0x400 share the name "ST" and tag 0x114, and "D2" and "SID" have names but tag 0.
TEST(OrvoTicketKinds, NamesAndTagsOfEveryBit) {
  struct Case {
    uint32_t bit;
    const char* name;  // nullptr: no name
    uint16_t tag;
  };
  const Case cases[] = {
      {0x1, "A4", 0x101},
      {0x2, "A5", 0x10b},
      {0x4, "MINIA2", 0x115},
      {0x8, nullptr, 0},
      {0x10, "A8", 0x102},
      {0x20, "ST_WEB", 0x103},
      {0x40, "TGT", 0x10a},
      {0x80, "ST", 0x114},
      {0x100, nullptr, 0},
      {0x200, "LSKEY", 0x11c},
      {0x400, "ST", 0x114},
      {0x800, nullptr, 0},
      {0x1000, "SKEY", 0x120},
      {0x2000, "SIG64", 0x121},
      {0x4000, "OPENKEY", 0x121},
      {0x8000, "ACCESSTOKEN", 0x132},
      {0x10000, "ST_NEW", 0x133},
      {0x20000, "VKEY", 0x136},
      {0x40000, "D2", 0},
      {0x80000, "SID", 0},
      {0x100000, nullptr, 0},
      {0xC0, nullptr, 0},
      {0, nullptr, 0},
  };
  for (const auto& c : cases) {
    auto name = OrvoSdk::sigTypeToName(c.bit);
    if (c.name) {
      EXPECT_EQ(name, std::string(c.name)) << std::hex << c.bit;
    } else {
      EXPECT_FALSE(name) << std::hex << c.bit;
    }
    EXPECT_EQ(OrvoSdk::sigTypeToTlvT(c.bit), c.tag) << std::hex << c.bit;
  }
}

// Builds a byte buffer from a list; multi-byte numbers are read big-endian.
platform::Data bytesOf(std::initializer_list<uint8_t> bytes) {
  return platform::Data(bytes);
}

// Tries run x = 5, 6, 7, 8, 9, and 2^9 = 512 = 5·101 + 7. So tries counts x − S + 1 = 5, and x and
// r are also given as decimal text.
TEST(OrvoChallenge, FindsTheExponentOnTheFifthTry) {
  // 2^9 mod 101 = 7; the search starts at 5.
  auto answer = OrvoSdk::solveChallenge(bytesOf({2}), bytesOf({101}), bytesOf({7}), bytesOf({5}));
  ASSERT_TRUE(answer);
  EXPECT_TRUE(answer->found);
  EXPECT_EQ(answer->tries, 5u);
  EXPECT_EQ(answer->x, bytesOf({9}));
  EXPECT_EQ(answer->xDecimal, "9");
  EXPECT_EQ(answer->r, "7");
}

// The leading zeros of {0,0,5} are dropped, so S = 5. The last x, 10005, is 0x2715, stored in two
// bytes.
TEST(OrvoChallenge, SearchIsBoundedAndLeadingZerosAreDropped) {
  // 2^x mod 101 is never 0: every try fails and the last X is S + 10000.
  auto miss = OrvoSdk::solveChallenge(bytesOf({2}), bytesOf({101}), bytesOf({0}), bytesOf({0, 0, 5}));
  ASSERT_TRUE(miss);
  EXPECT_FALSE(miss->found);
  EXPECT_EQ(miss->tries, OrvoSdk::kChallengeTries);
  EXPECT_EQ(miss->x, bytesOf({0x27, 0x15}));  // 10005
  // Multi-byte numbers: 3^300 mod 65537 from S = 290 (big-endian, with a leading zero byte).
  auto wide = OrvoSdk::solveChallenge(bytesOf({3}), bytesOf({0x01, 0x00, 0x01}), bytesOf({0xDC, 0xBB}),
                                      bytesOf({0x00, 0x01, 0x22}));
  ASSERT_TRUE(wide);
  EXPECT_TRUE(wide->found);
  // 300 is 0x012C, found after 300 − 290 + 1 = 11 tries.
  EXPECT_EQ(wide->x, bytesOf({0x01, 0x2C}));
  EXPECT_EQ(wide->tries, 11u);
}

TEST(OrvoChallenge, OversizedOperandsAreRefusedBeforeAnyArithmeticAndAStopEndsTheSearch) {
  const platform::Data largest(OrvoSdk::kMaxChallengeOperandBytes, 0xFF);
  const platform::Data over(OrvoSdk::kMaxChallengeOperandBytes + 1, 0x01);
  const platform::Data huge(3000, 0x01);
  // At the bound the arithmetic runs (3^x mod (2^1024 - 1) from S = 1 reaches 3^2 = 9 on try 2).
  auto atBound = OrvoSdk::solveChallenge(bytesOf({3}), largest, bytesOf({9}), bytesOf({1}));
  ASSERT_TRUE(atBound);
  EXPECT_TRUE(atBound->found);
  EXPECT_EQ(atBound->tries, 2u);
  // Each of the four operands in turn is replaced by one byte too many or by 3000 bytes; every
  // combination is refused.
  for (int which = 0; which < 4; ++which) {
    SCOPED_TRACE(which);
    for (const platform::Data* big : {&over, &huge}) {
      platform::Data g = bytesOf({3}), n = largest, y = bytesOf({9}), s = bytesOf({1});
      (which == 0 ? g : which == 1 ? n : which == 2 ? y : s) = *big;
      EXPECT_FALSE(OrvoSdk::solveChallenge(g, n, y, s));
    }
  }
  // A stop flag that is already set ends the search with no answer.
  std::atomic<bool> stop{true};
  EXPECT_FALSE(OrvoSdk::solveChallenge(bytesOf({2}), bytesOf({101}), bytesOf({7}), bytesOf({5}),
                                       OrvoSdk::kChallengeTries, &stop));
}

// An empty modulus and a single zero byte both read as zero.
TEST(OrvoChallenge, ArithmeticFailureGivesNoAnswer) {
  // A zero modulus cannot be computed.
  EXPECT_FALSE(OrvoSdk::solveChallenge(bytesOf({2}), bytesOf({}), bytesOf({7}), bytesOf({5})));
  EXPECT_FALSE(OrvoSdk::solveChallenge(bytesOf({2}), bytesOf({0}), bytesOf({7}), bytesOf({5})));
}

}  // namespace
