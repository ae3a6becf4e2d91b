/*
 * Tests KynZlibStream's compress, uncompress and uncompressGrowing against zlib's own one-call
 * functions. The output must match zlib byte for byte, failures must come back as zlib's result
 * codes, and a failed call must leave the next call sound, both on the calling thread and on
 * another thread. sample builds repeatable input, and deflated wraps the compress call that the
 * tests share. uncompressGrowing is checked to size its output by what actually inflates, up to a
 * limit, and never by a length the peer announced.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <thread>

#include "KynSDK/Common/tests/KynTestSupport.h"
#include "KynSDK/Protocol/KynZlibStream.h"

namespace {

using ZlibStreamTest = KynTest;

// Each byte is taken from an 18-character pattern at index (i * seed) mod 18, so each seed gives
// repeatable input that compresses well; for example, seed 7 and i 3 give index 21 mod 18 = 3.
platform::Data sample(size_t n, uint32_t seed) {
  platform::Data out(n);
  for (size_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>("love record album "[(i * seed) % 18]);
  return out;
}

// room starts at zlib's bound and is rewritten with the bytes actually used; on failure the result
// is empty, and the code goes to result when the caller asks for it.
platform::Data deflated(const platform::Data& plain, int* result = nullptr) {
  uint32_t room = static_cast<uint32_t>(compressBound(plain.size()));
  platform::Data out(room);
  int r = KYN::KynZlibStream::compress(out.data(), &room, plain.data(), static_cast<uint32_t>(plain.size()));
  if (result) *result = r;
  out.resize(r == Z_OK ? room : 0);
  return out;
}

// The reused state must give zlib's one-call bytes every time, whatever the call before it did
// (a failed call included), and on every thread.
TEST_F(ZlibStreamTest, ReusedStatesMatchZlibsOneCallFormAfterFailures) {
  // 1024 is run twice so that the second run follows a 70000-byte stream and two failed calls; any
  // state carried over from them would show up there as a mismatch.
  auto check = [](uint32_t seed) {
    for (size_t n : {size_t{0}, size_t{1}, size_t{1024}, size_t{70000}, size_t{1024}}) {
      const platform::Data plain = sample(n, seed);
      uLongf expectedLength = compressBound(n);
      platform::Data expected(expectedLength);
      ASSERT_EQ(compress(expected.data(), &expectedLength, plain.data(), n), Z_OK);
      expected.resize(expectedLength);
      EXPECT_EQ(deflated(plain), expected) << n;

      // One spare byte of room, so the check proves that backLength is set to the true inflated
      // length rather than left at the room given.
      platform::Data back(n + 1);
      uint32_t backLength = static_cast<uint32_t>(back.size());
      ASSERT_EQ(KYN::KynZlibStream::uncompress(back.data(), &backLength, expected.data(),
                                               static_cast<uint32_t>(expected.size())),
                Z_OK);
      back.resize(backLength);
      EXPECT_EQ(back, plain) << n;

      // A failure on each side leaves the next call sound.
      uint32_t tiny = 2;
      // Two bytes cannot hold even an empty zlib stream, so compress must report Z_BUF_ERROR for
      // every n, 0 included.
      uint8_t small[2];
      EXPECT_EQ(KYN::KynZlibStream::compress(small, &tiny, plain.data(), static_cast<uint32_t>(n)), Z_BUF_ERROR);
      platform::Data garbage(expected.size(), 0x5A);
      backLength = static_cast<uint32_t>(back.size());
      EXPECT_NE(KYN::KynZlibStream::uncompress(back.data(), &backLength, garbage.data(),
                                               static_cast<uint32_t>(garbage.size())),
                Z_OK);
    }
  };
  // Seed 13 runs first on a fresh thread and then on the main thread after its seed-7 runs, so
  // results must not depend on which thread or which earlier call used the reused state.
  check(7);
  std::thread other([&] { check(13); });
  other.join();
  check(13);
}

TEST_F(ZlibStreamTest, InflationFailuresAreTooLittleRoomOrDamagedStream) {
  const platform::Data plain = sample(3000, 5);
  const platform::Data packed = deflated(plain);
  ASSERT_FALSE(packed.empty());
  platform::Data out(3000);
  struct Case {
    const char* name;
    platform::Data input;
    uint32_t room;
    int result;
  };
  // Dropping the last 6 bytes removes the stream's end; the test expects Z_DATA_ERROR rather than
  // Z_BUF_ERROR.
  platform::Data cut(packed.begin(), packed.end() - 6);
  platform::Data flipped = packed;
  flipped[flipped.size() / 2] ^= 0xFF;
  // A byte after a complete stream is ignored: the result is Z_OK with all 3000 bytes out.
  platform::Data trailing = packed;
  trailing.push_back(0x00);
  for (const Case& t : {Case{"room too small", packed, 100, Z_BUF_ERROR}, Case{"cut short", cut, 3000, Z_DATA_ERROR},
                        Case{"damaged", flipped, 3000, Z_DATA_ERROR}, Case{"empty", {}, 3000, Z_DATA_ERROR},
                        Case{"bytes after the end", trailing, 3000, Z_OK}}) {
    uint32_t room = t.room;
    EXPECT_EQ(KYN::KynZlibStream::uncompress(out.data(), &room, t.input.data(), static_cast<uint32_t>(t.input.size())),
              t.result)
        << t.name;
    if (t.result == Z_OK) {
      EXPECT_EQ(room, 3000u);
      EXPECT_EQ(out, plain);
    }
  }
}

}  // namespace

namespace {

// The growing form: the room follows what comes out, never the length the peer announced.
TEST_F(ZlibStreamTest, GrowingInflationKeepsToTheBytesThatComeOutAndToTheLimit) {
  struct Case {
    const char* name;
    size_t plain;
    uint32_t maxLen;
    int result;
  };
  // A 10-byte stream announced as 16 MiB must succeed without reserving 16 MiB; 300001 bytes
  // against a limit of 300000 fails and leaves out empty.
  const Case cases[] = {
      {"a few bytes announced as 16 MiB", 10, 16u << 20, Z_OK},
      {"exactly the limit", 300000, 300000, Z_OK},
      {"one byte over the limit", 300001, 300000, Z_BUF_ERROR},
      {"empty stream", 0, 100, Z_OK},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const platform::Data plain = sample(c.plain, 7);
    const platform::Data packed = deflated(plain);
    std::vector<uint8_t> out;
    EXPECT_EQ(KYN::KynZlibStream::uncompressGrowing(out, c.maxLen, packed.data(), static_cast<uint32_t>(packed.size())),
              c.result);
    if (c.result == Z_OK) {
      EXPECT_EQ(out, plain);
      // Capacity stays within twice the plain length plus 2, or within kInitialGrowingRoom when
      // that is larger; 10 plain bytes, for example, stay within the initial room.
      EXPECT_LE(out.capacity(), std::max<size_t>(2 * c.plain + 2, KYN::KynZlibStream::kInitialGrowingRoom));
    } else {
      EXPECT_TRUE(out.empty());
    }
  }
  // A cut-short or damaged stream is a data error.
  const platform::Data packed = deflated(sample(5000, 3));
  std::vector<uint8_t> out;
  // Only half of the stream is passed, so inflation never reaches the end.
  EXPECT_EQ(KYN::KynZlibStream::uncompressGrowing(out, 1 << 20, packed.data(), static_cast<uint32_t>(packed.size() / 2)),
            Z_DATA_ERROR);
  platform::Data damaged = packed;
  damaged[0] ^= 0xFF;
  EXPECT_EQ(KYN::KynZlibStream::uncompressGrowing(out, 1 << 20, damaged.data(), static_cast<uint32_t>(damaged.size())),
            Z_DATA_ERROR);
}

}  // namespace
