/*
 * Checks the service's symmetric cipher and the flag-driven compression wrapper against fixed
 * inputs. For the cipher, it covers padded lengths, differing ciphers for the same plain text, and
 * refusals of cut lengths, too little output room and a wrong key. For compression, it covers what
 * each flag value makes Compress and Uncompress return, that openBody does not allocate the
 * announced body length up front, and that compressBound leaves enough room for the sizes tried.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include "KynSDK/Common/tests/KynTestSupport.h"
#include "KynSDK/Protocol/CHxpCompressCli.h"
#include "KynSDK/Protocol/KynPacketCodec.h"
#include "KynSDK/Protocol/KynPacketHead.h"
#include "KynSDK/Protocol/tests/KynProtocolTestSupport.h"
#include "KynSDK/extern/OrvoSDK/Util/LumoCrypt.h"

namespace {

using CipherTest = KynTest;
using CompressTest = KynTest;

TEST_F(CipherTest, PaddedLengthsAndRoundTripsUnderTheServiceNames) {
  const platform::Data k = kyntest::key(1);
  // input length -> cipher length (pad count 6, 0, 7, 0)
  const std::pair<size_t, size_t> cases[] = {{0, 16}, {6, 16}, {7, 24}, {14, 24}, {1000, 1016}};
  for (auto [in, expected] : cases) {
    platform::Data plain(in, 0x5A);
    // in + 17 bytes of room exceeds every expected length, which is at most in + 16.
    platform::Data a(in + 17), b(in + 17);
    int32_t la = static_cast<int32_t>(a.size()), lb = la;
    ASSERT_TRUE(ze_symmetry_encrypt2(plain.data(), static_cast<int32_t>(in), k.data(), a.data(), &la));
    ASSERT_TRUE(ze_symmetry_encrypt2(plain.data(), static_cast<int32_t>(in), k.data(), b.data(), &lb));
    EXPECT_EQ(static_cast<size_t>(la), expected) << in;
    // Two encryptions of the same input under the same key must differ, yet both decrypt back to
    // it.
    EXPECT_NE(platform::Data(a.begin(), a.begin() + la), platform::Data(b.begin(), b.begin() + lb)) << in;
    for (auto* c : {&a, &b}) {
      platform::Data out(expected);
      int32_t lo = static_cast<int32_t>(out.size());
      ASSERT_TRUE(ze_symmetry_decrypt2(c->data(), la, k.data(), out.data(), &lo)) << in;
      EXPECT_EQ(platform::Data(out.begin(), out.begin() + lo), plain);
    }
  }
}

TEST_F(CipherTest, DecipheringRefusesBadLengthsSmallRoomAndWrongKey) {
  const platform::Data k = kyntest::key(1);
  platform::Data plain(20, 1), cipher(40), out(64);
  int32_t lc = static_cast<int32_t>(cipher.size());
  ASSERT_TRUE(ze_symmetry_encrypt2(plain.data(), 20, k.data(), cipher.data(), &lc));
  int32_t lo = static_cast<int32_t>(out.size());
  // The 20-byte input ciphers to 32 bytes; the cut lengths 15 and 20, neither a multiple of 8, are
  // refused.
  EXPECT_FALSE(ze_symmetry_decrypt2(cipher.data(), 15, k.data(), out.data(), &lo));
  lo = static_cast<int32_t>(out.size());
  EXPECT_FALSE(ze_symmetry_decrypt2(cipher.data(), 20, k.data(), out.data(), &lo));
  // 19 bytes of room cannot hold the 20 plain bytes.
  lo = 19;
  EXPECT_FALSE(ze_symmetry_decrypt2(cipher.data(), lc, k.data(), out.data(), &lo));
  lo = static_cast<int32_t>(out.size());
  EXPECT_FALSE(ze_symmetry_decrypt2(cipher.data(), lc, kyntest::key(2).data(), out.data(), &lo));
}

TEST_F(CompressTest, FlagsDecideWhatCompressAndUncompressDo) {
  const platform::Data src(3000, 'a');
  KYN::CHxpCompressCli c;
  platform::Data dst(4000, 0xEE);
  uint32_t room = static_cast<uint32_t>(dst.size());
  // Flag 0 returns 1 and leaves the output untouched; flag 1 returns -99; flag 9 compresses and
  // writes the compressed length into room.
  EXPECT_EQ(c.Compress(0x0, src.data(), 3000, dst.data(), &room), 1);
  EXPECT_EQ(dst, platform::Data(4000, 0xEE));
  EXPECT_EQ(c.Compress(0x1, src.data(), 3000, dst.data(), &room), -99);
  EXPECT_EQ(c.Compress(0x9, src.data(), 3000, dst.data(), &room), 0);
  ASSERT_LT(room, 3000u);
  // A zlib stream with header and trailer: zlib's own uncompress restores it.
  platform::Data back(3000);
  uLongf backLength = back.size();
  ASSERT_EQ(uncompress(back.data(), &backLength, dst.data(), room), Z_OK);
  EXPECT_EQ(back, src);

  struct Case {
    uint32_t flag;
    int result;
  };
  // Given the same compressed bytes, flag 0xA inflates them and returns 0, flag 0x8 returns 1, and
  // flags 0x6 and 0x2 return -99.
  for (Case t : {Case{0xA, 0}, Case{0x8, 1}, Case{0x6, -99}, Case{0x2, -99}}) {
    platform::Data out(3000);
    uint32_t outLength = static_cast<uint32_t>(out.size());
    EXPECT_EQ(c.Uncompress(t.flag, dst.data(), room, out.data(), &outLength), t.result) << t.flag;
    if (t.result == 0) {
      EXPECT_EQ(out, src);
    }
  }
  platform::Data corrupt(dst.begin(), dst.begin() + room);
  // One flipped byte in the middle makes inflation fail with -1.
  corrupt[room / 2] ^= 0xFF;
  platform::Data out(3000);
  uint32_t outLength = 3000;
  EXPECT_EQ(c.Uncompress(0xA, corrupt.data(), room, out.data(), &outLength), -1);
  // Too little room for the inflated bytes; too little room to compress.
  outLength = 100;
  EXPECT_EQ(c.Uncompress(0xA, dst.data(), room, out.data(), &outLength), -1);
  uint32_t tiny = 4;
  EXPECT_EQ(c.Compress(0x9, src.data(), 3000, dst.data(), &tiny), -2);
  // The flag-less inflation of the unit reader.
  KYN::CHxpCompress plainInflate;
  outLength = 3000;
  EXPECT_EQ(plainInflate.Uncompress(dst.data(), room, out.data(), &outLength), 0);
  EXPECT_EQ(plainInflate.Uncompress(corrupt.data(), room, out.data(), &outLength), -1);
}

TEST_F(CompressTest, ABodyAnnouncedAs16MiBTakesOnlyWhatComesOut) {
  const platform::Data plain = platform::dataFromString("a small reply body");
  uLongf room = compressBound(plain.size());
  platform::Data packed(room);
  ASSERT_EQ(compress(packed.data(), &room, plain.data(), plain.size()), Z_OK);
  packed.resize(room);
  // kKynMaxInflatedLength acts only as an upper bound: the body's capacity stays under 64 KiB, so
  // the announced length is not reserved.
  auto opened = KynPacketCodec::openBody(kKynEncNone, {}, 0xA, kKynMaxInflatedLength, packed);
  ASSERT_EQ(opened.failure, KynPacketCodec::Failure::None);
  EXPECT_EQ(opened.body, plain);
  EXPECT_LT(opened.body.capacity(), 64u * 1024) << "the announced length was allocated up front";
  // Announced shorter than it is: refused.
  opened = KynPacketCodec::openBody(kKynEncNone, {}, 0xA, static_cast<uint32_t>(plain.size() - 1), packed);
  EXPECT_EQ(opened.failure, KynPacketCodec::Failure::Inflate);
  // The flag-driven growing form leaves a body that is not marked compressed alone.
  std::vector<uint8_t> out;
  KYN::CHxpCompressCli c;
  // The growing-vector form with flag 0x8 returns 1, as the fixed-room form did.
  EXPECT_EQ(c.Uncompress(0x8, packed.data(), static_cast<uint32_t>(packed.size()), 100, out), 1);
}

TEST_F(CompressTest, ZlibBoundIsEnoughForIncompressibleAndTinyBodies) {
  KYN::CHxpCompressCli c;
  // Sizes 0, 1 and 7 test the fixed overhead of a zlib stream; 70000 tests a large input.
  for (size_t n : {size_t{0}, size_t{1}, size_t{7}, size_t{70000}}) {
    platform::Data src(n);
    for (size_t i = 0; i < n; ++i) src[i] = static_cast<uint8_t>((i * 2654435761u) >> 13);
    uint32_t room = KYN::CHxpCompressCli::compressBound(static_cast<uint32_t>(n));
    if (n < 8) {
      // A zlib stream carries a 2-byte header and a 4-byte checksum trailer, so twice a tiny input
      // could not hold even an empty input's stream.
      EXPECT_GT(room, 2 * n) << "twice the input is too little for " << n;
    }
    platform::Data dst(room);
    // Compress must succeed in exactly the room that compressBound gives.
    EXPECT_EQ(c.Compress(0x9, src.data(), static_cast<uint32_t>(n), dst.data(), &room), 0) << n;
  }
}

}  // namespace
