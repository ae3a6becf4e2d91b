// The PNG and JPEG codecs over libpng and libjpeg-turbo: every PNG colour type the decoder meets,
// grey and CMYK JPEG, truncated JPEG data, and the size and scan bounds. The pictures are written
// here with the libraries' own encoders.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <jpeglib.h>
#include <png.h>

#include "platform/graphics/Image.h"
#include "platform/graphics/JpegCodec.h"
#include "platform/graphics/PngCodec.h"
#include "platform/graphics/tests/OutsidePictures.h"

namespace platform {
namespace {

// The description of one PNG to write: its header fields, its stored sample bytes, and optional
// palette, transparency and interlacing. `transparent` is written only when `trnsColour` is set,
// and `paletteAlpha` only when it is not empty.
struct PngJpegCodecTestPng {
  int width = 1, height = 1, depth = 8, colorType = PNG_COLOR_TYPE_RGB;
  Data rows;                       // packed as stored, row after row
  std::vector<png_color> palette;  // PNG_COLOR_TYPE_PALETTE
  Data paletteAlpha;               // tRNS of a palette picture
  bool trnsColour = false;         // tRNS of a grey or RGB picture
  png_color_16 transparent{};
  bool interlace = false;
};

// Builds a description from the header fields and rows, leaving palette, tRNS and interlacing at
// their defaults for the caller to set.
PngJpegCodecTestPng pngJpegCodecTestPng(int width, int height, int depth, int colorType, Data rows) {
  PngJpegCodecTestPng p;
  p.width = width, p.height = height, p.depth = depth, p.colorType = colorType;
  p.rows = std::move(rows);
  return p;
}

// The libpng write callback: the io pointer is the Data that pngJpegCodecTestWritePng binds with
// png_set_write_fn, so each chunk libpng emits is appended to it.
void pngJpegCodecTestAppend(png_structp png, png_bytep bytes, size_t n) {
  auto* out = static_cast<Data*>(png_get_io_ptr(png));
  out->insert(out->end(), bytes, bytes + n);
}

// Nothing to flush, since the output is a vector in memory.
void pngJpegCodecTestFlush(png_structp) {}

Data pngJpegCodecTestWritePng(const PngJpegCodecTestPng& p) {
  Data out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(png, &out, pngJpegCodecTestAppend, pngJpegCodecTestFlush);
  png_set_IHDR(png, info, p.width, p.height, p.depth, p.colorType,
               p.interlace ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  // PLTE is written only for palette cases; the other colour types leave `palette` empty.
  if (!p.palette.empty()) png_set_PLTE(png, info, p.palette.data(), static_cast<int>(p.palette.size()));
  if (!p.paletteAlpha.empty() || p.trnsColour) {
    // One tRNS call carries either the palette alphas or the single transparent colour, with
    // nullptr for the part that is not used.
    png_set_tRNS(png, info, p.paletteAlpha.empty() ? nullptr : const_cast<png_bytep>(p.paletteAlpha.data()),
                 static_cast<int>(p.paletteAlpha.size()), p.trnsColour ? &p.transparent : nullptr);
  }
  png_write_info(png, info);
  // The row stride is taken from the data, so `rows` must hold exactly `height` equal rows; for
  // example, the 8-pixel 1-bit grey row is one byte.
  const size_t rowBytes = p.rows.size() / p.height;
  std::vector<png_bytep> rows;
  // libpng takes non-const row pointers but only reads them when writing, hence the const_cast.
  for (int y = 0; y < p.height; ++y) rows.push_back(const_cast<png_bytep>(p.rows.data()) + y * rowBytes);
  png_write_image(png, rows.data());
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

// A w × h JPEG of `components` samples a pixel, all equal to `sample`; progressive when asked.
Data pngJpegCodecTestWriteJpeg(int w, int h, int components, J_COLOR_SPACE space, const uint8_t* sample,
                               bool progressive) {
  // Delegates to the shared outside-picture writer, passing this helper's arguments through.
  return outside::jpegOf(w, h, components, space, sample, progressive, 100, false);
}

TEST(PngJpegCodecTest, EveryPngColourTypeDecodesToStraightRgba) {
  // Three entries, so a 2-bit index can name every one of them and still leave a bit pattern
  // unused.
  const std::vector<png_color> palette = {{10, 20, 30}, {40, 50, 60}, {70, 80, 90}};
  struct Case {
    const char* what;
    PngJpegCodecTestPng png;
    Data want;  // straight RGBA
  };
  std::vector<Case> cases;
  {
    // 0xB0 is the bits 10110000, so the eight pixels are white, black, white, white, then four
    // blacks, matching the expected row.
    auto p = pngJpegCodecTestPng(8, 1, 1, PNG_COLOR_TYPE_GRAY, {0xB0});
    cases.push_back({"grey, 1 bit", p, {255, 255, 255, 255, 0, 0, 0, 255, 255, 255, 255, 255, 255, 255, 255, 255,
                                        0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255}});
  }
  {
    // A grey picture's transparent level is transparent, at every depth.
    auto p = pngJpegCodecTestPng(2, 1, 8, PNG_COLOR_TYPE_GRAY, {7, 8});
    p.trnsColour = true;
    p.transparent.gray = 7;
    cases.push_back({"grey with tRNS", p, {7, 7, 7, 0, 8, 8, 8, 255}});
  }
  {
    auto p = pngJpegCodecTestPng(8, 1, 1, PNG_COLOR_TYPE_GRAY, {0xB0});
    p.trnsColour = true;
    // Level 1 is white at depth 1, so exactly the white pixels of the same 0xB0 row become
    // transparent.
    p.transparent.gray = 1;
    cases.push_back({"grey, 1 bit, with tRNS", p, {255, 255, 255, 0, 0, 0, 0, 255, 255, 255, 255, 0, 255, 255, 255, 0,
                                                   0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255}});
  }
  {
    auto p = pngJpegCodecTestPng(4, 1, 16, PNG_COLOR_TYPE_GRAY, {0x00, 0x80, 0x00, 0x81, 0x7F, 0xFF, 0xFF, 0xFF});
    p.trnsColour = true;
    // The match is on the full 16-bit value: 0x0081 is transparent, but 0x0080, which also reduces
    // to a small 8-bit level, stays opaque.
    p.transparent.gray = 0x0081;
    cases.push_back({"grey, 16 bits, with tRNS", p, {0, 0, 0, 255, 1, 1, 1, 0, 127, 127, 127, 255, 255, 255, 255, 255}});
  }
  {
    // 16-bit samples round to the nearest 8-bit value: 128 -> 0, 129 -> 1, 32767 -> 127.
    auto p = pngJpegCodecTestPng(4, 1, 16, PNG_COLOR_TYPE_GRAY, {0x00, 0x80, 0x00, 0x81, 0x7F, 0xFF, 0xFF, 0xFF});
    cases.push_back({"grey, 16 bits", p, {0, 0, 0, 255, 1, 1, 1, 255, 127, 127, 127, 255, 255, 255, 255, 255}});
  }
  cases.push_back({"grey and alpha", pngJpegCodecTestPng(1, 1, 8, PNG_COLOR_TYPE_GRAY_ALPHA, {10, 20}), {10, 10, 10, 20}});
  {
    // 0x18 is the 2-bit indices 0, 1, 2, 0; only three pixels are read. Index 2 has no tRNS entry,
    // so it is opaque.
    auto p = pngJpegCodecTestPng(3, 1, 2, PNG_COLOR_TYPE_PALETTE, {0x18});
    p.palette = palette;
    p.paletteAlpha = {0, 128};
    cases.push_back({"palette, 2 bits, tRNS", p, {10, 20, 30, 0, 40, 50, 60, 128, 70, 80, 90, 255}});
  }
  {
    auto p = pngJpegCodecTestPng(2, 1, 8, PNG_COLOR_TYPE_PALETTE, {2, 0});
    p.palette = palette;
    cases.push_back({"palette", p, {70, 80, 90, 255, 10, 20, 30, 255}});
  }
  {
    auto p = pngJpegCodecTestPng(2, 1, 8, PNG_COLOR_TYPE_RGB, {1, 2, 3, 1, 2, 4});
    p.trnsColour = true;
    p.transparent.red = 1, p.transparent.green = 2, p.transparent.blue = 3;
    cases.push_back({"RGB with tRNS", p, {1, 2, 3, 0, 1, 2, 4, 255}});
  }
  // 0xFFFF, 0x8000, 0x0000 and 0x8080 reduce to 255, 128, 0 and 128.
  cases.push_back({"RGBA, 16 bits",
                   pngJpegCodecTestPng(1, 1, 16, PNG_COLOR_TYPE_RGB_ALPHA, {0xFF, 0xFF, 0x80, 0x00, 0x00, 0x00, 0x80, 0x80}),
                   {255, 128, 0, 128}});
  {
    auto p = pngJpegCodecTestPng(3, 3, 8, PNG_COLOR_TYPE_RGB_ALPHA, {});
    for (int i = 0; i < 36; ++i) p.rows.push_back(static_cast<uint8_t>(i * 7));
    p.interlace = true;
    // 36 bytes are 3 × 3 straight RGBA pixels, so the decoder must undo Adam7 and return the
    // stored bytes unchanged.
    cases.push_back({"interlaced RGBA", p, p.rows});
  }
  for (const Case& c : cases) {
    int w = 0, h = 0;
    Data rgba;
    std::string error;
    // The pixel limit of 1000 is well above every case here, so none of them is refused for size.
    ASSERT_TRUE(PngCodec::decode(pngJpegCodecTestWritePng(c.png), 1000, w, h, rgba, error)) << c.what << ": " << error;
    EXPECT_EQ(w, c.png.width) << c.what;
    EXPECT_EQ(h, c.png.height) << c.what;
    EXPECT_EQ(rgba, c.want) << c.what;
  }
}

TEST(PngJpegCodecTest, GreyAndCmykJpegBecomeRgb) {
  const uint8_t grey[] = {77}, cmyk[] = {255, 0, 128, 200};
  int w = 0, h = 0;
  Data rgba;
  std::string error;
  ASSERT_TRUE(JpegCodec::decode(pngJpegCodecTestWriteJpeg(8, 8, 1, JCS_GRAYSCALE, grey, false), 1000, w, h, rgba, error))
      << error;
  EXPECT_EQ(w, 8);
  EXPECT_EQ(h, 8);
  // Index 63 is the last pixel of the 8 × 8 picture; the tolerance of 1 absorbs JPEG rounding.
  for (int k = 0; k < 4; ++k) EXPECT_NEAR(rgba[4 * 63 + k], k == 3 ? 255 : 77, 1) << k;
  // Each ink is scaled by black: 200 - (255 - ink) × 200 / 256.
  ASSERT_TRUE(JpegCodec::decode(pngJpegCodecTestWriteJpeg(8, 8, 4, JCS_CMYK, cmyk, false), 1000, w, h, rgba, error))
      << error;
  // Traced through the formula: cyan 255 gives 200, magenta 0 gives 200 - 255 × 200 / 256 ≈ 1, and
  // yellow 128 gives 200 - 127 × 200 / 256 ≈ 101.
  const int want[] = {200, 1, 101, 255};
  for (int k = 0; k < 4; ++k) EXPECT_NEAR(rgba[4 * 63 + k], want[k], 1) << k;
}

TEST(PngJpegCodecTest, TruncatedJpegKeepsTheRowsItHas) {
  // Rows that were read come back; the missing rest is filled, as libjpeg does for data that ends early.
  Data pixels(64 * 48 * 4);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i % 4 == 3 ? 255 : (i * 5) % 251);
  auto jpeg = Image::imageWithPixels(64, 48, pixels)->jpegData(0.9);
  ASSERT_TRUE(jpeg);
  int w = 0, h = 0, cw = 0, ch = 0;
  Data whole, cut;
  std::string error;
  ASSERT_TRUE(JpegCodec::decode(*jpeg, 10000, w, h, whole, error)) << error;
  // Two thirds of the bytes, so the header and early rows are present but the end is lost;
  // decoding must still succeed.
  ASSERT_TRUE(JpegCodec::decode(ByteView(*jpeg).first(jpeg->size() * 2 / 3), 10000, cw, ch, cut, error)) << error;
  EXPECT_EQ(cw, 64);
  EXPECT_EQ(ch, 48);
  EXPECT_TRUE(std::equal(whole.begin(), whole.begin() + 64 * 4 * 8, cut.begin())) << "the first rows";
  // The rest must differ from the whole picture, which shows the cut really lost rows rather than
  // decoding everything.
  EXPECT_NE(whole, cut);
}

TEST(PngJpegCodecTest, SizeAndScanBoundsRefuseThePicture) {
  std::string error;
  int w = 0, h = 0;
  Data rgba;
  // More pixels than allowed: refused from the header.
  auto small = pngJpegCodecTestPng(4, 2, 8, PNG_COLOR_TYPE_GRAY, Data(8, 0));
  // 4 × 2 is 8 pixels, one more than the limit of 7.
  EXPECT_FALSE(PngCodec::decode(pngJpegCodecTestWritePng(small), 7, w, h, rgba, error));
  EXPECT_EQ(error, "the picture is too large (4 x 2 pixels)");
  const uint8_t colour[] = {10, 200, 30};
  Data progressive = pngJpegCodecTestWriteJpeg(16, 16, 3, JCS_RGB, colour, true);
  // 16 × 16 is 256 pixels against a limit of 255.
  EXPECT_FALSE(JpegCodec::decode(progressive, 255, w, h, rgba, error));
  EXPECT_EQ(error, "the picture is too large (16 x 16 pixels)");

  // A progressive picture whose last scan is repeated: every scan walks its components' blocks
  // again, so the walk is refused while the scans are read, long before the scan count's bound.
  ASSERT_TRUE(JpegCodec::decode(progressive, 1000, w, h, rgba, error)) << error;
  size_t lastScan = 0;
  for (size_t i = 0; i + 1 < progressive.size(); ++i) {
    // Outside markers, an FF byte in JPEG data is followed by a stuffed 00, so FF DA marks a start
    // of scan; the last one found is the final scan.
    if (progressive[i] == 0xFF && progressive[i + 1] == 0xDA) lastScan = i;
  }
  ASSERT_GT(lastScan, 0u);
  // The final scan without the two-byte end-of-image marker that closes the file.
  Data scan(progressive.begin() + lastScan, progressive.end() - 2);
  Data many(progressive.begin(), progressive.end() - 2);
  // kMaxScans extra copies of the final scan, followed by the end-of-image marker added back, keep
  // the file well formed while the scans repeat.
  for (int i = 0; i < JpegCodec::kMaxScans; ++i) many.insert(many.end(), scan.begin(), scan.end());
  many.push_back(0xFF);
  many.push_back(0xD9);
  EXPECT_FALSE(JpegCodec::decode(many, 1000, w, h, rgba, error));
  EXPECT_NE(error.find("its scans walk the picture more than 12 times"), std::string::npos) << error;
  // A refused decode leaves no partial pixels behind.
  EXPECT_TRUE(rgba.empty());
}

}  // namespace
}  // namespace platform
