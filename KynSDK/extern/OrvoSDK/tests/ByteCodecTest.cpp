/*
 * Tests the byte helpers the SDK builds its packets with: big-endian reads and writes that step a
 * cursor and may take a byte counter, bulk byte copies with length limits, a Base64 encoder with
 * the standard alphabet, a decoder with its own alphabet, an MD5 digest and random keys and digit
 * strings. The Base64 tests go through one small helper that tells an encoder refusal apart from
 * an empty result. On every rejected read or write, the tests check that the cursor, the counter
 * and the destination are left as they were.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "KynSDK/extern/OrvoSDK/Util/OrvoBase64.h"
#include "KynSDK/extern/OrvoSDK/Util/OrvoByteCodec.h"
#include "KynSDK/extern/OrvoSDK/Util/OrvoMd5.h"
#include "KynSDK/extern/OrvoSDK/Util/OrvoRandom.h"
#include "platform/foundation/Data.h"

namespace {

// Each read takes the next bytes in big-endian order, moves the cursor past them and subtracts
// them from the counter. Here 12 34 56 78 gives 0x12345678 and leaves 5, 9a bc gives 0x9abc and
// leaves 3, and de leaves 2.
TEST(OrvoByteCodec, ReadsBigEndianUnderTheCounter) {
  const uint8_t bytes[] = {0x12, 0x34, 0x56, 0x78, 0x9a, 0xbc, 0xde, 0xf0, 0x01};
  const uint8_t* p = bytes;
  int32_t left = 9;
  uint8_t u8 = 0;
  uint16_t u16 = 0;
  uint32_t u32 = 0;
  uint64_t u64 = 0;
  ASSERT_EQ(orvo_get_u32(&p, &u32, &left), 0);
  EXPECT_EQ(u32, 0x12345678u);
  EXPECT_EQ(p, bytes + 4);
  EXPECT_EQ(left, 5);
  ASSERT_EQ(orvo_get_u16(&p, &u16, &left), 0);
  EXPECT_EQ(u16, 0x9abc);
  ASSERT_EQ(orvo_get_u8(&p, &u8, &left), 0);
  EXPECT_EQ(u8, 0xde);
  EXPECT_EQ(left, 2);

  // A fresh eight-byte counter lets a u64 read consume it exactly, down to 0.
  p = bytes;
  left = 8;
  ASSERT_EQ(orvo_get_u64(&p, &u64, &left), 0);
  EXPECT_EQ(u64, 0x123456789abcdef0ull);
  EXPECT_EQ(left, 0);

  // Without a counter nothing is checked.
  p = bytes + 1;
  // Starting one byte in, the u16 is built from 34 56, so the result is 0x3456.
  ASSERT_EQ(orvo_get_u16(&p, &u16), 0);
  EXPECT_EQ(u16, 0x3456);
}

TEST(OrvoByteCodec, ShortReadsFailWithoutMovingAnything) {
  const uint8_t bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  struct Case {
    const char* name;
    int32_t left;
    int32_t (*call)(const uint8_t**, int32_t*);
    int32_t expected;
  };
  // Each short case offers one byte fewer than the read needs. The u64 short read reports -2,
  // while the smaller reads report -1. A null destination fails with -1 even with all eight bytes
  // present, and so does a negative counter.
  const Case cases[] = {
      {"u8 with 0", 0,
       [](const uint8_t** p, int32_t* l) {
         uint8_t v;
         return orvo_get_u8(p, &v, l);
       },
       -1},
      {"u16 with 1", 1,
       [](const uint8_t** p, int32_t* l) {
         uint16_t v;
         return orvo_get_u16(p, &v, l);
       },
       -1},
      {"u32 with 3", 3,
       [](const uint8_t** p, int32_t* l) {
         uint32_t v;
         return orvo_get_u32(p, &v, l);
       },
       -1},
      {"u64 with 7", 7,
       [](const uint8_t** p, int32_t* l) {
         uint64_t v;
         return orvo_get_u64(p, &v, l);
       },
       -2},
      {"u64 null out", 8, [](const uint8_t** p, int32_t* l) { return orvo_get_u64(p, nullptr, l); }, -1},
      {"negative counter", -1,
       [](const uint8_t** p, int32_t* l) {
         uint8_t v;
         return orvo_get_u8(p, &v, l);
       },
       -1},
  };
  // Besides the result code, both the cursor and the counter must come back unchanged, so a failed
  // read never consumes bytes.
  for (const auto& c : cases) {
    const uint8_t* p = bytes;
    int32_t left = c.left;
    EXPECT_EQ(c.call(&p, &left), c.expected) << c.name;
    EXPECT_EQ(p, bytes) << c.name;
    EXPECT_EQ(left, c.left) << c.name;
  }
  // Exactly enough succeeds and leaves the counter at 0.
  const uint8_t* p = bytes;
  // A counter equal to the read size is enough. 01 02 becomes 0x0102 and the counter reaches 0.
  int32_t left = 2;
  uint16_t v = 0;
  EXPECT_EQ(orvo_get_u16(&p, &v, &left), 0);
  EXPECT_EQ(left, 0);
  EXPECT_EQ(v, 0x0102);
}

TEST(OrvoByteCodec, WritesBigEndianAndChecksRoom) {
  uint8_t buffer[16] = {0};
  uint8_t* p = buffer;
  // The counter of 15 matches 4 + 2 + 1 + 8 bytes exactly, so the last write leaves 0.
  int32_t left = 15;
  ASSERT_EQ(orvo_put_u32(&p, 0x12345678u, &left), 0);
  ASSERT_EQ(orvo_put_u16(&p, 0xabcd, &left), 0);
  ASSERT_EQ(orvo_put_u8(&p, 0xef, &left), 0);
  ASSERT_EQ(orvo_put_u64(&p, 0x0102030405060708ull, &left), 0);
  EXPECT_EQ(left, 0);
  // The values appear back to back, most significant byte first, with no padding between them.
  EXPECT_EQ(platform::hexString({buffer, 15}), "12345678abcdef0102030405060708");

  // No room: nothing written or moved.
  uint8_t* q = buffer;
  // One byte of room rejects every wider write. As with reads, the u64 writer reports -2 and the
  // others report -1.
  int32_t one = 1;
  EXPECT_EQ(orvo_put_u16(&q, 0xffff, &one), -1);
  EXPECT_EQ(orvo_put_u32(&q, 0xffffffff, &one), -1);
  EXPECT_EQ(orvo_put_u64(&q, 1, &one), -2);
  EXPECT_EQ(q, buffer);
  EXPECT_EQ(one, 1);
  // The first byte is still 0x12 from the earlier write, which shows that a refused write stores
  // nothing.
  EXPECT_EQ(buffer[0], 0x12);

  // A read of what was written gives the value back.
  const uint8_t* r = buffer;
  uint32_t back = 0;
  ASSERT_EQ(orvo_get_u32(&r, &back), 0);
  EXPECT_EQ(back, 0x12345678u);
  // The swap reverses all eight bytes.
  EXPECT_EQ(orvo_swap_u64(0x0102030405060708ull), 0x0807060504030201ull);
}

TEST(OrvoByteCodec, PutBytesLimits) {
  std::vector<uint8_t> source(5001, 0x5a);
  std::vector<uint8_t> target(5001, 0);
  uint8_t* p = target.data();
  // Without a counter, the copy accepts at most 5000 bytes per call. 5001 is rejected with -2 and
  // the cursor stays put, while 5000 goes through and moves the cursor by 5000.
  EXPECT_EQ(orvo_put_bytes(&p, source.data(), 5001), -2);
  EXPECT_EQ(p, target.data());
  EXPECT_EQ(orvo_put_bytes(&p, source.data(), 5000), 0);
  EXPECT_EQ(p, target.data() + 5000);

  p = target.data();
  int32_t left = 3;
  // With a counter of 3, both a length of 4 and a negative length are rejected with -2. A length
  // of 3 fits exactly, and a null source of length 0 still succeeds.
  EXPECT_EQ(orvo_put_bytes(&p, source.data(), 4, &left), -2);
  EXPECT_EQ(orvo_put_bytes(&p, source.data(), -1, &left), -2);
  EXPECT_EQ(orvo_put_bytes(&p, source.data(), 3, &left), 0);
  EXPECT_EQ(left, 0);
  EXPECT_EQ(orvo_put_bytes(&p, nullptr, 0, &left), 0);
}

// Passes the capacity in through length and reads the encoded length back out of it. The buffer is
// pre-filled with '#', so a zero length with the first byte still '#' means the encoder wrote
// nothing, and that is reported as "<untouched>".
std::string encode64(const std::string& text, int32_t capacity, int32_t* length) {
  std::vector<char> out(static_cast<size_t>(capacity) + 1, '#');
  *length = capacity;
  orvo_base64_encode(reinterpret_cast<const uint8_t*>(text.data()), static_cast<int32_t>(text.size()), out.data(),
                     length);
  if (*length == 0 && out[0] == '#') return "<untouched>";
  return std::string(out.data());
}

TEST(OrvoBase64, EncodesRfc4648Vectors) {
  const std::pair<std::string, std::string> vectors[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {"abc", "YWJj"},
  };
  // The reported length must equal the text length, without the terminator.
  for (const auto& [plain, expected] : vectors) {
    int32_t length = 0;
    EXPECT_EQ(encode64(plain, 64, &length), expected) << plain;
    EXPECT_EQ(length, static_cast<int32_t>(expected.size())) << plain;
  }
  // The day text of an error-log file name.
  int32_t length = 0;
  // Eight bytes make two full groups of three plus two leftover bytes. That gives 4 + 4 + 3
  // characters and one '=', twelve in all.
  EXPECT_EQ(encode64("20140101", 64, &length), "MjAxNDAxMDE=");
  // The bytes fb ff bf split into the 6-bit values 62 63 62 63. The encoder writes these as '+'
  // and '/', unlike the decoder's alphabet below.
  const uint8_t all[] = {0xfb, 0xff, 0xbf};
  char out[8];
  length = 8;
  orvo_base64_encode(all, 3, out, &length);
  EXPECT_STREQ(out, "+/+/");
}

// The encoder refuses unless the capacity covers the encoded text plus a terminator. "a" needs 4 +
// 1 bytes, so a capacity of 4 is refused and the length is set to 0. "abc" needs 5, and once it
// gets them it reports 4.
TEST(OrvoBase64, EncoderNeedsRoomForTheTerminator) {
  int32_t length = 0;
  EXPECT_EQ(encode64("", 1, &length), "");
  EXPECT_EQ(length, 0);
  EXPECT_EQ(encode64("a", 4, &length), "<untouched>");
  EXPECT_EQ(length, 0);
  EXPECT_EQ(encode64("abc", 4, &length), "<untouched>");
  EXPECT_EQ(encode64("abc", 5, &length), "YWJj");
  EXPECT_EQ(length, 4);
}

TEST(OrvoBase64, DecodesTheQrKeyAlphabet) {
  struct Case {
    std::string text;
    int32_t result;
    std::string hex;  // decoded bytes
  };
  // The decoder's alphabet uses '*' for 62 and '-' for 63, and '_' acts as padding. A lone '_', a
  // '_' after a full group, or one character before the '_' fails with -1. '+', '/' and '=' are
  // skipped, and the zero byte ends the input.
  const Case cases[] = {
      {"YWJj", 0, "616263"},
      {"YWI_", 0, "6162"},
      {"YQ__", 0, "61"},
      {"_", -1, ""},
      {"YWJj_", -1, ""},
      {"Y_", -1, ""},
      {"Y+W/J=j", 0, "616263"},                     // outside the alphabet: skipped
      {"****", 0, "fbefbe"},                        // '*' is 62
      {"* **", 0, "fbefbe"},                        // a blank counts as '*'
      {"----", 0, "ffffff"},                        // '-' is 63
      {std::string("YWJj\0ZZZZ", 9), 0, "616263"},  // stops at a zero byte
      {"", 0, ""},
  };
  for (const auto& c : cases) {
    const std::string& text = c.text;
    // The extra byte is pre-filled with 0xee, so the later check proves the decoder wrote a zero
    // after the decoded bytes.
    std::vector<uint8_t> out(text.size() + 1, 0xee);
    int32_t capacity = static_cast<int32_t>(out.size());
    // The capacity goes in as the buffer size and comes back as the number of decoded bytes.
    int32_t result = base64_decode_url(text.data(), static_cast<int32_t>(text.size()), out.data(), &capacity);
    EXPECT_EQ(result, c.result) << c.text;
    if (result == 0) {
      EXPECT_EQ(platform::hexString({out.data(), static_cast<size_t>(capacity)}), c.hex) << c.text;
      EXPECT_EQ(out[static_cast<size_t>(capacity)], 0) << c.text;
    }
  }
  // The destination must have room for length + 1 bytes.
  uint8_t small[4];
  int32_t capacity = 4;
  // "YWJj" decodes to only three bytes, yet four bytes of room still fail, because the decoder
  // demands input length + 1.
  EXPECT_EQ(base64_decode_url("YWJj", 4, small, &capacity), -1);
}

TEST(OrvoMd5, Rfc1321Vectors) {
  const std::pair<std::string, std::string> vectors[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& [text, expected] : vectors) {
    uint8_t out[16];
    // The digest is always 16 bytes and is compared as lowercase hex against the standard MD5 test
    // strings.
    orvo_md5(out, reinterpret_cast<const uint8_t*>(text.data()), static_cast<int32_t>(text.size()));
    EXPECT_EQ(platform::hexString({out, 16}), expected) << text;
  }
}

TEST(OrvoRandom, KeysVaryAndDigitsAreDigits) {
  uint8_t a[16] = {0}, b[16] = {0};
  // Both helpers return the buffer they filled. Two 16-byte keys that match would be far beyond
  // chance.
  EXPECT_EQ(orvo_random_key(a, 16), a);
  orvo_random_key(b, 16);
  EXPECT_NE(std::memcmp(a, b, 16), 0);

  // With 600 draws, every ASCII digit '0'..'9' is expected to appear at least once, and nothing
  // else may.
  uint8_t digits[600];
  EXPECT_EQ(orvo_random_digits(digits, 600), digits);
  bool seen[10] = {false};
  for (uint8_t d : digits) {
    ASSERT_TRUE(d >= '0' && d <= '9');
    seen[d - '0'] = true;
  }
  for (bool s : seen) EXPECT_TRUE(s);
}

}  // namespace
