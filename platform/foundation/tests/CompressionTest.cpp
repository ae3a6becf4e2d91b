#include "platform/foundation/Compression.h"

#include <gtest/gtest.h>
#include <zlib.h>

namespace platform {
namespace {

Data sampleText() {
  Data d;
  for (int i = 0; i < 5000; ++i) append(d, dataFromString("第" + std::to_string(i) + "条 record; "));
  return d;
}

TEST(CompressionTest, RoundTripsEveryFormat) {
  const Data input = sampleText();
  const CompressionFormat formats[] = {CompressionFormat::kZlib, CompressionFormat::kGzip, CompressionFormat::kRaw};
  for (auto format : formats) {
    SCOPED_TRACE(static_cast<int>(format));
    for (const Data& bytes : {input, Data{}}) {
      auto packed = Compression::deflate(bytes, format);
      ASSERT_TRUE(packed);
      CompressionError error = CompressionError::kCorrupt;
      auto unpacked = Compression::inflate(*packed, format, Compression::kDefaultMaxOutput, &error);
      ASSERT_TRUE(unpacked);
      EXPECT_EQ(*unpacked, bytes);
      EXPECT_EQ(error, CompressionError::kNone);
    }
  }
  // the header tells zlib from gzip
  EXPECT_EQ(*Compression::inflate(*Compression::deflate(input, CompressionFormat::kGzip)), input);
  EXPECT_EQ(*Compression::inflate(*Compression::deflate(input, CompressionFormat::kZlib, 9)), input);
  // gzip magic and zlib header bytes as other tools write them
  auto gz = *Compression::deflate(input, CompressionFormat::kGzip);
  EXPECT_EQ(gz[0], 0x1f);
  EXPECT_EQ(gz[1], 0x8b);
  EXPECT_FALSE(Compression::deflate(input, CompressionFormat::kZlib, 12));
}

// The SDKs' own gzip code gave their bodies in one deflate call; the shared deflater feeds large inputs in
// pieces, and its bytes must stay those of the one call.
TEST(CompressionTest, BytesAreThoseOfOneDeflateCall) {
  Data input;
  for (int i = 0; i < 60000; ++i) append(input, dataFromString(std::to_string(i * 7919 % 100003) + ","));
  ASSERT_GT(input.size(), 300000u);  // more than one piece
  z_stream stream{};
  ASSERT_EQ(deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, MAX_WBITS + 16, 8, Z_DEFAULT_STRATEGY), Z_OK);
  Data expected(deflateBound(&stream, input.size()));
  stream.next_in = input.data();
  stream.avail_in = static_cast<uInt>(input.size());
  stream.next_out = expected.data();
  stream.avail_out = static_cast<uInt>(expected.size());
  ASSERT_EQ(::deflate(&stream, Z_FINISH), Z_STREAM_END);
  expected.resize(stream.total_out);
  deflateEnd(&stream);
  EXPECT_EQ(*Compression::deflate(input, CompressionFormat::kGzip), expected);
}

// A CGI answer of a few hundred bytes takes a buffer of a few KB each way, not a chunk of 256 KiB
// zero-filled (made, faulted in and given back on every answer); what grows is grown as it fills.
TEST(CompressionTest, ASmallStreamTakesRoomSizedFromItsInput) {
  std::string json = R"({"retcode":0,"items":[)";
  for (int i = 0; i < 48; ++i) json += R"({"id":)" + std::to_string(1000 + i) + R"(,"kind":"record","state":1},)";
  json += "{}]}";
  const Data answer = dataFromString(json);
  ASSERT_GT(answer.size(), 1700u);
  const auto packed = Compression::deflate(answer, CompressionFormat::kGzip, 9);
  ASSERT_TRUE(packed);
  ASSERT_LT(packed->size(), 300u);
  EXPECT_LE(packed->capacity(), answer.size() + 64);
  const auto unpacked = Compression::inflate(*packed);
  ASSERT_TRUE(unpacked);
  EXPECT_EQ(*unpacked, answer);
  EXPECT_LE(unpacked->capacity(), 8u * 1024);
  // Output many times the first room still comes whole, past several doublings.
  const Data large(3 * 1024 * 1024 + 17, 'x');
  EXPECT_EQ(*Compression::inflate(*Compression::deflate(large)), large);
}

TEST(CompressionTest, AKilobyteBombStopsAtTheCap) {
  auto bomb = *Compression::deflate(Data(1024 * 1024, 0), CompressionFormat::kGzip, 9);
  ASSERT_LE(bomb.size(), 1100u);  // about 1 KiB that inflates to 1 MiB
  constexpr size_t kCap = 64 * 1024;
  CompressionError error = CompressionError::kNone;
  EXPECT_FALSE(Compression::inflate(bomb, CompressionFormat::kGzip, kCap, &error));
  EXPECT_EQ(error, CompressionError::kTooLarge);
  // exactly at the cap is allowed; one byte under is not
  auto small = *Compression::deflate(Data(kCap, 7), CompressionFormat::kZlib);
  EXPECT_EQ(Compression::inflate(small, CompressionFormat::kZlib, kCap)->size(), kCap);
  EXPECT_FALSE(Compression::inflate(small, CompressionFormat::kZlib, kCap - 1, &error));
  EXPECT_EQ(error, CompressionError::kTooLarge);
}

TEST(CompressionTest, CorruptAndTruncatedStreamsFail) {
  auto packed = *Compression::deflate(sampleText(), CompressionFormat::kGzip);
  CompressionError error = CompressionError::kNone;

  Data cut(packed.begin(), packed.begin() + static_cast<std::ptrdiff_t>(packed.size() / 2));
  EXPECT_FALSE(Compression::inflate(cut, CompressionFormat::kGzip, Compression::kDefaultMaxOutput, &error));
  EXPECT_EQ(error, CompressionError::kTruncated);

  EXPECT_FALSE(Compression::inflate({}, CompressionFormat::kAuto, Compression::kDefaultMaxOutput, &error));
  EXPECT_EQ(error, CompressionError::kTruncated);

  Data flipped = packed;
  flipped[flipped.size() - 6] ^= 0xff;  // the CRC-32 of the trailer
  EXPECT_FALSE(Compression::inflate(flipped, CompressionFormat::kGzip, Compression::kDefaultMaxOutput, &error));
  EXPECT_EQ(error, CompressionError::kCorrupt);

  EXPECT_FALSE(Compression::inflate(dataFromString("not compressed at all"), CompressionFormat::kAuto,
                                    Compression::kDefaultMaxOutput, &error));
  EXPECT_EQ(error, CompressionError::kCorrupt);
}

}  // namespace
}  // namespace platform
