// A lossy WebP's alpha plane as a hostile file can lay it out: what the decode holds for the plane
// stays within what it was charged and the tests' margin.
//
// libwebp reads the last alpha chunk before the picture's data, and decodes a lossless plane into
// a whole 32-bit copy of the plane unless the plane is a palette of indices alone.

#include <gtest/gtest.h>
#include <webp/encode.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "platform/graphics/DecodeBudget.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/ImageDecoder.h"
#include "platform/graphics/tests/HeapPeak.h"
#include "platform/graphics/tests/OutsidePictures.h"

namespace platform {
namespace {

using testing_heap::kMiB;
using testing_heap::peakGrowth;

constexpr int64_t kWebPAlphaAllowed = ImageDecoder::kMaxAnimationBytes + 32 * kMiB;

void webpAlphaLe32(Data& d, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) d[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

// A lossy `side` x `side` picture (VP8X, ALPH, VP8) whose alpha chunk is replaced by `planes`, in
// order: each a whole alpha chunk body (its header byte first). No planes: the encoder's own
// lossless plane of a gradient.
Data webpAlphaLossyWith(uint32_t side, const std::vector<Data>& planes) {
  Data rgba(size_t{side} * side * 4, 0x80);
  for (size_t i = 3; i < rgba.size(); i += 4) rgba[i] = static_cast<uint8_t>((i / 4) % side * 255 / side);
  WebPConfig config;
  WebPConfigInit(&config);
  config.method = 0;
  config.quality = 10;
  config.alpha_compression = planes.empty() ? 1 : 0;
  WebPPicture picture;
  WebPPictureInit(&picture);
  picture.width = static_cast<int>(side);
  picture.height = static_cast<int>(side);
  picture.use_argb = 1;
  WebPPictureImportRGBA(&picture, rgba.data(), static_cast<int>(side * 4));
  WebPMemoryWriter writer;
  WebPMemoryWriterInit(&writer);
  picture.writer = WebPMemoryWrite;
  picture.custom_ptr = &writer;
  const bool encoded = WebPEncode(&config, &picture) != 0;
  WebPPictureFree(&picture);
  const Data lossy(writer.mem, writer.mem + writer.size);
  WebPMemoryWriterClear(&writer);
  if (!encoded) return {};
  Data out(lossy.begin(), lossy.begin() + 12);
  auto chunk = [&](const char* name, const Data& body) {
    out.insert(out.end(), name, name + 4);
    const size_t at = out.size();
    out.resize(out.size() + 4);
    webpAlphaLe32(out, at, static_cast<uint32_t>(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    if (body.size() & 1) out.push_back(0);
  };
  for (size_t at = 12; at + 8 <= lossy.size();) {
    const size_t length = lossy[at + 4] | (lossy[at + 5] << 8) | (lossy[at + 6] << 16) | (size_t{lossy[at + 7]} << 24);
    const Data body(lossy.begin() + static_cast<std::ptrdiff_t>(at + 8),
                    lossy.begin() + static_cast<std::ptrdiff_t>(at + 8 + length));
    const std::string name(reinterpret_cast<const char*>(lossy.data() + at), 4);
    if (name == "ALPH" && !planes.empty()) {
      for (const Data& plane : planes) chunk("ALPH", plane);
    } else {
      chunk(name.c_str(), body);
    }
    at += 8 + length + (length & 1);
  }
  webpAlphaLe32(out, 4, static_cast<uint32_t>(out.size() - 8));
  return out;
}

// The many-group lossless stream of manyGroupWebP as an alpha plane (without its five bytes of
// signature and size).
Data webpAlphaManyGroupPlane(uint32_t side) {
  const Data lossless = outside::manyGroupWebP(side, side);
  Data plane = {0x01};
  plane.insert(plane.end(), lossless.begin() + 20 + 5, lossless.end());
  return plane;
}

// A lossless plane of one group and no transforms, every pixel's alpha 0x80: a few bytes, and not
// a palette, so libwebp decodes it through a whole 32-bit copy.
Data webpAlphaFlatPlane() {
  outside::LosslessBits bits;
  bits.put(0, 1);  // no transforms
  bits.put(0, 1);  // no colour cache
  bits.put(0, 1);  // no entropy image
  bits.oneSymbol(0x80), bits.oneSymbol(0), bits.oneSymbol(0), bits.oneSymbol(0), bits.oneSymbol(0);
  Data plane = {0x01};
  const Data stream = bits.finish();
  plane.insert(plane.end(), stream.begin(), stream.end());
  return plane;
}

// The many-group lossless picture of manyGroupWebP in an extended file, after an alpha chunk
// `plane` (which libwebp ignores beside a lossless picture).
Data webpAlphaBeforeLossless(uint32_t side, const Data& plane) {
  const Data lossless = outside::manyGroupWebP(side, side);
  Data out = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'E', 'B', 'P', 'V', 'P', '8', 'X', 10, 0, 0, 0, 0x10, 0, 0, 0};
  for (const uint32_t v : {side - 1, side - 1}) {
    out.insert(out.end(), {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16)});
  }
  out.insert(out.end(), {'A', 'L', 'P', 'H', 0, 0, 0, 0});
  webpAlphaLe32(out, out.size() - 4, static_cast<uint32_t>(plane.size()));
  out.insert(out.end(), plane.begin(), plane.end());
  if (plane.size() & 1) out.push_back(0);
  out.insert(out.end(), lossless.begin() + 12, lossless.end());  // the lossless chunk whole
  webpAlphaLe32(out, 4, static_cast<uint32_t>(out.size() - 8));
  return out;
}

// The many-group lossless stream of manyGroupWebP straight after the container's header, with no
// chunk header of its own (libwebp reads what follows the header as a bare stream), padded with
// zeros so that its first bytes, read as a chunk's header, name a chunk that ends in the file.
Data webpAlphaBareLossless(uint32_t side) {
  const Data lossless = outside::manyGroupWebP(side, side);
  Data out(lossless.begin(), lossless.begin() + 12);
  out.insert(out.end(), lossless.begin() + 20, lossless.end());
  const size_t named = out[16] | (out[17] << 8) | (out[18] << 16) | (size_t{out[19]} << 24);
  if (20 + named > out.size()) out.resize(20 + named, 0);
  webpAlphaLe32(out, 4, static_cast<uint32_t>(out.size() - 8));
  return out;
}

struct WebPAlphaCase {
  const char* what;
  uint32_t side;
  std::vector<Data> planes;
  bool beforeLossless = false;  // the first plane, then the many-group lossless picture
  bool shows = false;           // must show (else it may be refused)
  bool bare = false;            // the many-group lossless stream with no chunk header
};

void webpAlphaExpectBounded(const WebPAlphaCase& c) {
  SCOPED_TRACE(c.what);
  const Data webp = c.bare             ? webpAlphaBareLossless(c.side)
                    : c.beforeLossless ? webpAlphaBeforeLossless(c.side, c.planes.front())
                                       : webpAlphaLossyWith(c.side, c.planes);
  ASSERT_FALSE(webp.empty());
  DecodeBudget::resetPeak();
  std::shared_ptr<Image> image;
  std::string error;
  const auto start = std::chrono::steady_clock::now();
  const int64_t growth = peakGrowth([&] { image = Image::imageWithData(webp, 1, &error); });
  const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const int64_t charged = DecodeBudget::peakBytesInFlight();
  std::printf("%-60s %7zu bytes: %s, %.1f MiB held, %.1f MiB charged, %.2f s\n", c.what, webp.size(),
              image ? "shown" : error.c_str(), static_cast<double>(growth) / kMiB, static_cast<double>(charged) / kMiB,
              took);
  if (!image) {
    EXPECT_FALSE(c.shows) << error;
    EXPECT_LT(growth, 2 * kMiB);
    return;
  }
  EXPECT_LE(growth, charged + 2 * kMiB);
  EXPECT_LE(growth, kWebPAlphaAllowed);
}

// A first alpha chunk libwebp never reads (a raw plane), then the many-group lossless plane it
// does: the plane it decodes is the one charged.
TEST(WebPAlphaPlaneChargeTest, TheAlphaChunkLibwebpReadsIsTheOneCharged) {
  webpAlphaExpectBounded({"1024 x 1024 lossy, a raw alpha chunk, then a many-group one",
                          1024,
                          {Data{0x00}, webpAlphaManyGroupPlane(1024)}});
  webpAlphaExpectBounded({"1024 x 1024 lossy, a flat lossless alpha chunk, then a many-group one",
                          1024,
                          {webpAlphaFlatPlane(), webpAlphaManyGroupPlane(1024)}});
}

// An alpha chunk before a lossless picture is ignored by libwebp: the lossless picture is still
// the stream charged.
TEST(WebPAlphaPlaneChargeTest, AnAlphaChunkBeforeALosslessPictureDoesNotHideIt) {
  webpAlphaExpectBounded({"1024 x 1024 many-group lossless after a raw alpha chunk", 1024, {Data{0x00}}, true});
  webpAlphaExpectBounded(
      {"1024 x 1024 many-group lossless after a flat lossless alpha chunk", 1024, {webpAlphaFlatPlane()}, true});
}

// A bare lossless stream in the container is read by libwebp as the picture: it is charged too.
TEST(WebPAlphaPlaneChargeTest, ABareLosslessStreamIsCharged) {
  webpAlphaExpectBounded({"1024 x 1024 many-group lossless with no chunk header", 1024, {}, false, false, true});
}

// A lossless plane that is not a palette is decoded through a whole 32-bit copy of the plane
// beside the plane itself: five bytes a pixel, not two. A sticker with its encoder's plane shows.
TEST(WebPAlphaPlaneChargeTest, ALosslessPlaneIsChargedItsWholeCopy) {
  webpAlphaExpectBounded({"2896 x 2896 lossy, a flat lossless alpha plane", 2896, {webpAlphaFlatPlane()}, false, true});
  webpAlphaExpectBounded({"2896 x 2896 lossy picture, its encoder's alpha plane", 2896, {}, false, true});
}

}  // namespace
}  // namespace platform
