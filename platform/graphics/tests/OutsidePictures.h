#pragma once
// Small files that decode to very large pictures: the pictures a peer or a server can send to make
// the decoder spend memory. Shared by the tests of the decoder and of the views that read GIFs.

#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>

#include "platform/foundation/Compression.h"
#include "platform/foundation/Data.h"

namespace platform::outside {

inline void put16(Data& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

inline void put32be(Data& out, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<uint8_t>(v >> s));
}

// The disposals a GIF frame may ask for.
enum class GifDisposal : uint8_t { kNone = 0, kKeep = 1, kBackground = 2, kPrevious = 3 };

// A graphic control block asking for `disposal` (no delay, no transparency): 8 bytes.
inline void gifControl(Data& gif, GifDisposal disposal) {
  gif.insert(gif.end(), {0x21, 0xF9, 4, static_cast<uint8_t>(static_cast<uint8_t>(disposal) << 2), 0, 0, 0, 0});
}

// The start of a GIF of a `width` × `height` screen with a global table of black and white.
inline Data gifScreen(uint32_t width, uint32_t height) {
  Data gif = {'G', 'I', 'F', '8', '9', 'a'};
  put16(gif, width);
  put16(gif, height);
  gif.insert(gif.end(), {0x80, 0, 0});              // a global table of two colours
  gif.insert(gif.end(), {0, 0, 0, 255, 255, 255});  // black, white
  return gif;
}

// A GIF of a `width` × `height` screen with `frames` frames of one black pixel each at the top
// left: 20 bytes plus 15 a frame on file (23 with a disposal), a whole screen a frame once decoded.
inline Data gifOfTinyFrames(uint32_t width, uint32_t height, int frames, GifDisposal disposal = GifDisposal::kNone) {
  Data gif = gifScreen(width, height);
  for (int i = 0; i < frames; ++i) {
    if (disposal != GifDisposal::kNone) gifControl(gif, disposal);
    gif.push_back(0x2C);  // frame at (0, 0), 1 × 1, no local table
    put16(gif, 0), put16(gif, 0), put16(gif, 1), put16(gif, 1);
    gif.push_back(0);
    // Code size 2; 3-bit codes clear, 0, end packed from the low bit.
    gif.insert(gif.end(), {2, 2, 0x44, 0x01, 0});
  }
  gif.push_back(0x3B);
  return gif;
}

// A GIF whose first frame covers its whole `width` × `height` screen in black (a few KB: long runs
// of one colour compress well), followed by a one-pixel frame; the first frame asks for
// `disposal`.
inline Data gifOfFullFrame(uint32_t width, uint32_t height, GifDisposal disposal) {
  Data gif = gifScreen(width, height);
  gifControl(gif, disposal);
  gif.push_back(0x2C);
  put16(gif, 0), put16(gif, 0), put16(gif, width), put16(gif, height);
  gif.push_back(0);
  gif.push_back(2);  // code size 2: clear is 4, end 5, the first free code 6
  // Runs of colour 0 of length 1, 2, 3, ...: each code names the string the one before it
  // defined, so the table holds runs; a clear starts again before the table is full. The widths
  // of the codes follow the decoder's count of the codes it has read.
  Data packed;
  uint32_t bits = 0, count = 0, width_ = 3, next = 6, limit = 8;
  auto emit = [&](uint32_t code) {
    bits |= code << count;
    count += width_;
    while (count >= 8) {
      packed.push_back(static_cast<uint8_t>(bits));
      bits >>= 8;
      count -= 8;
    }
  };
  auto counted = [&] {
    if (next < 4097 && ++next > limit && width_ < 12) {
      limit <<= 1;
      ++width_;
    }
  };
  auto clear = [&] {
    emit(4);
    width_ = 3, next = 6, limit = 8;
  };
  uint64_t left = uint64_t{width} * height;
  clear();
  uint32_t run = 0;  // the longest run the table holds
  while (left > 0) {
    if (run >= 4000) {
      clear();
      run = 0;
    }
    const uint64_t take = std::min<uint64_t>(left, run + 1);
    emit(take == 1 ? 0 : 6 + static_cast<uint32_t>(take) - 2);
    counted();
    run = std::max(run, static_cast<uint32_t>(take));
    left -= take;
  }
  emit(5);
  if (count > 0) packed.push_back(static_cast<uint8_t>(bits));
  for (size_t at = 0; at < packed.size(); at += 255) {
    const size_t n = std::min<size_t>(255, packed.size() - at);
    gif.push_back(static_cast<uint8_t>(n));
    gif.insert(gif.end(), packed.begin() + static_cast<std::ptrdiff_t>(at),
               packed.begin() + static_cast<std::ptrdiff_t>(at + n));
  }
  gif.push_back(0);
  gif.push_back(0x2C);  // a second frame: one pixel
  put16(gif, 0), put16(gif, 0), put16(gif, 1), put16(gif, 1);
  gif.push_back(0);
  gif.insert(gif.end(), {2, 2, 0x44, 0x01, 0});
  gif.push_back(0x3B);
  return gif;
}

inline uint32_t crc32(const uint8_t* p, size_t n) {
  uint32_t crc = ~0u;
  for (size_t i = 0; i < n; ++i) {
    crc ^= p[i];
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

inline void pngChunk(Data& out, const char* type, const Data& body) {
  put32be(out, static_cast<uint32_t>(body.size()));
  Data typed(type, type + 4);
  typed.insert(typed.end(), body.begin(), body.end());
  out.insert(out.end(), typed.begin(), typed.end());
  put32be(out, crc32(typed.data(), typed.size()));
}

// A black 1-bit grey PNG: a few KB on file, width × height × 4 bytes decoded.
inline Data blackPng(uint32_t width, uint32_t height) {
  Data png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  Data ihdr;
  put32be(ihdr, width);
  put32be(ihdr, height);
  ihdr.insert(ihdr.end(), {1, 0, 0, 0, 0});  // 1 bit, grey, deflate, no filter, no interlace
  pngChunk(png, "IHDR", ihdr);
  const Data raw((1 + (width + 7) / 8) * size_t{height}, 0);
  pngChunk(png, "IDAT", *Compression::deflate(raw, CompressionFormat::kZlib, 9));
  pngChunk(png, "IEND", {});
  return png;
}

// A zlib stream of `count` zero bytes, made from one deflated mebibyte repeated: about a
// thousandth of `count`, made at once whatever `count` is.
inline Data zlibOfZeros(uint64_t count) {
  auto piece = [](size_t n, int flush) {
    z_stream z{};
    deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
    const Data zeros(n, 0);
    Data out(deflateBound(&z, n) + 64);
    z.next_in = const_cast<Bytef*>(zeros.data());
    z.avail_in = static_cast<uInt>(n);
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, flush);
    out.resize(out.size() - z.avail_out);
    deflateEnd(&z);
    return out;
  };
  constexpr size_t kPiece = 1 << 20;
  Data out = {0x78, 0xDA};
  const Data whole = piece(kPiece, Z_FULL_FLUSH);
  for (uint64_t i = 0; i < count / kPiece; ++i) out.insert(out.end(), whole.begin(), whole.end());
  if (count % kPiece) {
    const Data rest = piece(count % kPiece, Z_FULL_FLUSH);
    out.insert(out.end(), rest.begin(), rest.end());
  }
  const Data end = piece(0, Z_FINISH);
  out.insert(out.end(), end.begin(), end.end());
  // Zeros leave Adler-32's first sum at 1 and add 1 a byte to the second.
  put32be(out, static_cast<uint32_t>((count % 65521) << 16 | 1));
  return out;
}

// A black PNG of `depth` bits a sample and `colorType` (0 grey, 2 RGB, 4 grey and alpha, 6 RGBA),
// with `after` more zero bytes in its image data after the last row (data no decoder needs), in
// image data chunks of `piece` bytes (0: one chunk).
inline Data zeroPng(uint32_t width, uint32_t height, uint8_t depth, uint8_t colorType, uint64_t after = 0,
                    size_t piece = 0) {
  const int channels = colorType == 2 ? 3 : colorType == 4 ? 2 : colorType == 6 ? 4 : 1;
  Data png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  Data ihdr;
  put32be(ihdr, width);
  put32be(ihdr, height);
  ihdr.insert(ihdr.end(), {depth, colorType, 0, 0, 0});
  pngChunk(png, "IHDR", ihdr);
  const uint64_t rowBytes = (uint64_t{width} * channels * depth + 7) / 8;
  const Data stream = zlibOfZeros((1 + rowBytes) * height + after);
  const size_t step = piece ? piece : stream.size();
  for (size_t at = 0; at < stream.size(); at += step) {
    pngChunk(png, "IDAT", Data(stream.begin() + static_cast<std::ptrdiff_t>(at),
                               stream.begin() + static_cast<std::ptrdiff_t>(std::min(stream.size(), at + step))));
  }
  pngChunk(png, "IEND", {});
  return png;
}

// A 1 × 1 grey PNG with `chunks` compressed text chunks before its image data, each inflating to
// `inflated` bytes (about a thousandth of that on file): text no decoder needs.
inline Data textPng(int chunks, uint64_t inflated) {
  Data png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  Data ihdr;
  put32be(ihdr, 1);
  put32be(ihdr, 1);
  ihdr.insert(ihdr.end(), {8, 0, 0, 0, 0});
  pngChunk(png, "IHDR", ihdr);
  Data text = {'k', 0, 0};  // a keyword, its end, deflate
  const Data stream = *Compression::deflate(Data(inflated, 'a'), CompressionFormat::kZlib, 9);
  text.insert(text.end(), stream.begin(), stream.end());
  for (int i = 0; i < chunks; ++i) pngChunk(png, "zTXt", text);
  pngChunk(png, "IDAT", *Compression::deflate(Data{0, 0x80}, CompressionFormat::kZlib, 9));
  pngChunk(png, "IEND", {});
  return png;
}

// Writes bits from the low end of each byte first, as a lossless WebP stream is read.
struct LosslessBits {
  Data out;
  uint64_t pending = 0;
  int count = 0;
  void put(uint32_t value, int bits) {
    pending |= uint64_t{value} << count;
    count += bits;
    while (count >= 8) {
      out.push_back(static_cast<uint8_t>(pending));
      pending >>= 8;
      count -= 8;
    }
  }
  // A prefix code of one symbol (below 256): it takes no bits a pixel.
  void oneSymbol(uint32_t symbol) {
    put(1, 1);  // given directly
    put(0, 1);  // one symbol
    if (symbol < 2) {
      put(0, 1), put(symbol, 1);
    } else {
      put(1, 1), put(symbol, 8);
    }
  }
  // A prefix code giving each of the symbols 0-255 eight bits (of an alphabet of at least 256).
  void eightBits(int alphabet) {
    put(0, 1);                                             // lengths coded
    put(12 - 4, 4);                                        // the lengths of twelve code-length symbols, up to symbol 8
    for (int i = 0; i < 12; ++i) put(i == 11 ? 1 : 0, 3);  // only 8: it takes no bits
    if (alphabet > 256) {
      put(1, 1), put(3, 3), put(256 - 2, 8);  // 256 lengths, the rest none
    } else {
      put(0, 1);
    }
  }
  // Symbol `s` of an eightBits code (codes go most significant bit first).
  void symbol8(uint32_t s) {
    uint32_t reversed = 0;
    for (int i = 0; i < 8; ++i) reversed |= ((s >> i) & 1u) << (7 - i);
    put(reversed, 8);
  }
  Data finish() {
    if (count > 0) out.push_back(static_cast<uint8_t>(pending));
    pending = 0, count = 0;
    return std::move(out);
  }
};

// A lossless `width` × `height` WebP whose entropy image gives every 4 × 4 block its own group of
// prefix codes (up to 65,536 groups), each group of five codes of one symbol: 16 bits a block and
// 20 bits a group on file, every pixel transparent black.
inline Data manyGroupWebP(uint32_t width, uint32_t height) {
  LosslessBits bits;
  bits.put(0x2F, 8);
  bits.put(width - 1, 14), bits.put(height - 1, 14), bits.put(0, 1), bits.put(0, 3);
  bits.put(0, 1);                  // no transforms
  bits.put(0, 1);                  // no colour cache
  bits.put(1, 1), bits.put(0, 3);  // an entropy image of 4 x 4 blocks
  const uint32_t blocks = ((width + 3) / 4) * ((height + 3) / 4);
  bits.put(0, 1);                                           // the entropy image: no colour cache
  bits.eightBits(280);                                      // green: the low byte of the group
  bits.eightBits(256);                                      // red: its high byte
  bits.oneSymbol(0), bits.oneSymbol(0), bits.oneSymbol(0);  // blue, alpha, distance
  for (uint32_t i = 0; i < blocks; ++i) {
    const uint32_t group = i & 0xFFFF;
    bits.symbol8(group & 0xFF);
    bits.symbol8(group >> 8);
  }
  const uint32_t groups = std::min<uint32_t>(blocks, 65536);
  for (uint32_t g = 0; g < groups; ++g) {
    for (int code = 0; code < 5; ++code) bits.oneSymbol(0);
  }
  Data stream = bits.finish();
  if (stream.size() & 1) stream.push_back(0);
  Data webp = {'R', 'I', 'F', 'F'};
  auto le32 = [&](uint32_t v) {
    put16(webp, v & 0xFFFF);
    put16(webp, v >> 16);
  };
  le32(static_cast<uint32_t>(4 + 8 + stream.size()));
  webp.insert(webp.end(), {'W', 'E', 'B', 'P', 'V', 'P', '8', 'L'});
  le32(static_cast<uint32_t>(stream.size()));
  webp.insert(webp.end(), stream.begin(), stream.end());
  return webp;
}

// A `width` × `height` JPEG of `components` samples a pixel in `space`, every pixel `sample`, at
// `quality`; progressive when asked. `fullChroma` keeps every component at full size (libjpeg's
// default halves the colour of YCbCr each way, as cameras store it).
inline Data jpegOf(uint32_t width, uint32_t height, int components, J_COLOR_SPACE space, const uint8_t* sample,
                   bool progressive, int quality, bool fullChroma) {
  jpeg_compress_struct c{};
  jpeg_error_mgr errors{};
  c.err = jpeg_std_error(&errors);
  jpeg_create_compress(&c);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &buffer, &size);
  c.image_width = width;
  c.image_height = height;
  c.input_components = components;
  c.in_color_space = space;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, quality, TRUE);
  if (fullChroma) {
    for (int i = 0; i < c.num_components; ++i) c.comp_info[i].h_samp_factor = c.comp_info[i].v_samp_factor = 1;
  }
  if (progressive) jpeg_simple_progression(&c);
  jpeg_start_compress(&c, TRUE);
  Data row(size_t{width} * components);
  for (size_t i = 0; i < row.size(); ++i) row[i] = sample[i % static_cast<size_t>(components)];
  while (c.next_scanline < height) {
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  Data out(buffer, buffer + size);
  std::free(buffer);
  return out;
}

// A JPEG of one grey colour, `components` 1 (grey), 3 (YCbCr: every component at full size, or
// with `halfChroma` the colour at half size each way) or 4 (CMYK), progressive or baseline.
inline Data flatJpeg(uint32_t width, uint32_t height, int components, bool progressive, bool halfChroma = false) {
  static const uint8_t grey[4] = {0x80, 0x80, 0x80, 0x80};
  const J_COLOR_SPACE space = components == 1 ? JCS_GRAYSCALE : components == 3 ? JCS_RGB : JCS_CMYK;
  return jpegOf(width, height, components, space, grey, progressive, 75, !halfChroma);
}

// Files of a few bytes to about a megabyte that hold large pictures, each a way a decode can hold
// more than the pictures it hands out (made once).
struct HeavyFile {
  const char* what;
  Data bytes;
};

inline const std::vector<HeavyFile>& heavyFiles() {
  static const std::vector<HeavyFile> files = {
      {"GIF, 3400 x 3400 screen, ten 1 x 1 frames", gifOfTinyFrames(3400, 3400, 10)},
      {"GIF, 4096 x 4096 screen, two 1 x 1 frames restoring the previous",
       gifOfTinyFrames(4096, 4096, 2, GifDisposal::kPrevious)},
      {"GIF, 4096 x 4096, a whole first frame restoring the previous",
       gifOfFullFrame(4096, 4096, GifDisposal::kPrevious)},
      {"16-bit grey PNG, 4096 x 4096", zeroPng(4096, 4096, 16, 0)},
      {"16-bit RGBA PNG, 2048 x 2048", zeroPng(2048, 2048, 16, 6)},
      {"progressive CMYK JPEG, 4096 x 4096", flatJpeg(4096, 4096, 4, true)},
      {"progressive 4:4:4 JPEG, 4096 x 4096", flatJpeg(4096, 4096, 3, true)},
      {"progressive 4:2:0 JPEG, 4032 x 3024 (a phone's photo)", flatJpeg(4032, 3024, 3, true, true)},
      {"baseline 4:2:0 JPEG, 4608 x 3456", flatJpeg(4608, 3456, 3, false, true)},
      {"8-bit PNG, 4096 x 4096", zeroPng(4096, 4096, 8, 2)},
      {"baseline 4:2:0 JPEG, 4096 x 4096", flatJpeg(4096, 4096, 3, false, true)},
      {"1 x 1 grey PNG, 998 zTXt chunks of 1 MB inflated", textPng(998, 1000 * 1000)},
      {"lossless WebP, 1024 x 1024, a group of prefix codes a 4 x 4 block", manyGroupWebP(1024, 1024)},
      {"progressive 4:4:4 JPEG, 4032 x 3024 (a phone's photo, colour at full size)", flatJpeg(4032, 3024, 3, true)},
  };
  return files;
}

}  // namespace platform::outside
