#include "platform/foundation/Compression.h"

#include <gtest/gtest.h>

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
