// Files of about a megabyte made of many small parts a decoder walks past: PNG chunks the decode
// does not use (profiles, suggested palettes, Exif, private chunks, text after the rows), a
// picture's data in tiny chunks, a progressive JPEG's scans repeated, JPEG markers, GIF comments.
// Each decode holds at most the budget and the margin; the time each takes is printed.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "platform/foundation/Compression.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/ImageDecoder.h"
#include "platform/graphics/ImageSource.h"
#include "platform/graphics/tests/HeapPeak.h"
#include "platform/graphics/tests/OutsidePictures.h"

namespace platform {
namespace {

using testing_heap::kMiB;
using testing_heap::peakGrowth;

constexpr int64_t kManyPartsAllowed = ImageDecoder::kMaxAnimationBytes + 32 * kMiB;

Data manyPartsPngStart(uint32_t side) {
  Data png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  Data ihdr;
  outside::put32be(ihdr, side);
  outside::put32be(ihdr, side);
  ihdr.insert(ihdr.end(), {8, 0, 0, 0, 0});
  outside::pngChunk(png, "IHDR", ihdr);
  return png;
}

void manyPartsPngEnd(Data& png) {
  outside::pngChunk(png, "IDAT", *Compression::deflate(Data{0, 0x80}, CompressionFormat::kZlib, 9));
  outside::pngChunk(png, "IEND", {});
}

// A 1 x 1 grey PNG with `count` chunks `type` of `body` before (or after) its image data.
Data manyPartsPng(const char* type, const Data& body, int count, bool afterRows = false) {
  Data png = manyPartsPngStart(1);
  if (afterRows) {
    outside::pngChunk(png, "IDAT", *Compression::deflate(Data{0, 0x80}, CompressionFormat::kZlib, 9));
  }
  for (int i = 0; i < count; ++i) outside::pngChunk(png, type, body);
  if (afterRows) {
    outside::pngChunk(png, "IEND", {});
  } else {
    manyPartsPngEnd(png);
  }
  return png;
}

// A name, a zero, a method and a zlib stream of `inflated` bytes: an iCCP or zTXt chunk's body.
Data manyPartsCompressedBody(uint64_t inflated) {
  Data body = {'k', 0, 0};
  const Data stream = *Compression::deflate(Data(inflated, 'a'), CompressionFormat::kZlib, 9);
  body.insert(body.end(), stream.begin(), stream.end());
  return body;
}

// A progressive JPEG whose last scan (with the tables defined just before it) is repeated
// `copies` times before its end.
Data manyPartsRepeatedScans(uint32_t width, uint32_t height, int copies) {
  const Data jpeg = outside::flatJpeg(width, height, 3, true, true);
  size_t lastScan = 0, lastTables = 0, previousScan = 0;
  for (size_t i = 2; i + 1 < jpeg.size(); ++i) {
    if (jpeg[i] != 0xFF) continue;
    if (jpeg[i + 1] == 0xDA) previousScan = lastScan, lastScan = i;
  }
  for (size_t i = previousScan; i < lastScan; ++i) {
    if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC4) lastTables = i;
  }
  const size_t from = lastTables > previousScan ? lastTables : lastScan;
  const size_t end = jpeg.size() - 2;  // the end marker
  Data out(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(end));
  for (int i = 0; i < copies; ++i) {
    out.insert(out.end(), jpeg.begin() + static_cast<std::ptrdiff_t>(from),
               jpeg.begin() + static_cast<std::ptrdiff_t>(end));
  }
  out.insert(out.end(), {0xFF, 0xD9});
  return out;
}

// A small JPEG with `count` empty markers `marker` right after its start.
Data manyPartsJpegMarkers(uint8_t marker, int count) {
  const Data jpeg = outside::flatJpeg(64, 64, 3, false, true);
  Data out(jpeg.begin(), jpeg.begin() + 2);
  for (int i = 0; i < count; ++i) out.insert(out.end(), {0xFF, marker, 0, 2});
  out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
  return out;
}

// A GIF of one tiny frame after `count` comment blocks of one byte.
Data manyPartsGifComments(int count) {
  Data gif = outside::gifScreen(16, 16);
  for (int i = 0; i < count; ++i) gif.insert(gif.end(), {0x21, 0xFE, 1, 'x', 0});
  const Data frame = outside::gifOfTinyFrames(16, 16, 1);
  gif.insert(gif.end(), frame.begin() + 19, frame.end());
  return gif;
}

TEST(ManyChunksScansAndMarkersTest, EachHoldsAtMostTheBudgetAndAMargin) {
  struct Case {
    const char* what;
    Data bytes;
    bool shows;
  };
  Data palette = {'k', 0, 8};
  for (int i = 0; i < 1000 * 1000 / 6; ++i) palette.insert(palette.end(), {1, 2, 3, 4, 0, 1});
  const Data exif(1000 * 1000, 0);
  const Case cases[] = {
      {"PNG, 998 iCCP chunks of 1 MB inflated", manyPartsPng("iCCP", manyPartsCompressedBody(1000 * 1000), 998), true},
      {"PNG, 998 zTXt chunks of 1 MB inflated after the rows",
       manyPartsPng("zTXt", manyPartsCompressedBody(1000 * 1000), 998, true), true},
      {"PNG, one sPLT chunk of 1 MB", manyPartsPng("sPLT", palette, 1), true},
      {"PNG, one eXIf chunk of 1 MB", manyPartsPng("eXIf", exif, 1), true},
      {"PNG, 85,000 empty private chunks", manyPartsPng("prVt", {}, 85000), true},
      {"PNG, 85,000 private chunks of 1 byte", manyPartsPng("prVt", Data{1}, 85000), true},
      {"PNG, 4096 x 4096, its data in chunks of 1 byte", outside::zeroPng(4096, 4096, 8, 2, 0, 1), true},
      {"progressive JPEG, 4032 x 3024", manyPartsRepeatedScans(4032, 3024, 0), true},
      {"progressive JPEG, 4032 x 3024, its last scan 490 times more", manyPartsRepeatedScans(4032, 3024, 490), false},
      {"progressive JPEG, 4032 x 3024, its last scan 10 times more", manyPartsRepeatedScans(4032, 3024, 10), true},
      {"JPEG, 200,000 empty comments", manyPartsJpegMarkers(0xFE, 200000), true},
      {"JPEG, 200,000 empty APP1 markers", manyPartsJpegMarkers(0xE1, 200000), true},
      {"GIF, 200,000 comments before one frame", manyPartsGifComments(200000), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::shared_ptr<Image> still;
    std::string error;
    auto start = std::chrono::steady_clock::now();
    const int64_t stillGrowth = peakGrowth([&] { still = Image::imageWithData(c.bytes, 1, &error); });
    const double stillTook = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::shared_ptr<ImageSource> source;
    start = std::chrono::steady_clock::now();
    const int64_t sourceGrowth = peakGrowth([&] { source = ImageSource::createWithData(c.bytes); });
    const double sourceTook = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%-62s %8zu bytes: %s; imageWithData %4lld MiB %.2f s, createWithData %4lld MiB %.2f s\n", c.what,
                c.bytes.size(), still ? "shown" : error.c_str(), static_cast<long long>(stillGrowth / kMiB), stillTook,
                static_cast<long long>(sourceGrowth / kMiB), sourceTook);
    EXPECT_LE(stillGrowth, kManyPartsAllowed);
    EXPECT_LE(sourceGrowth, kManyPartsAllowed);
    EXPECT_EQ(bool(still), c.shows) << error;
  }
}

}  // namespace
}  // namespace platform
